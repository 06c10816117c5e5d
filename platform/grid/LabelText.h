#pragma once

#include <QString>

namespace platform {

// A file name as a thumbnail's label shows it: each control character (C0, DEL and C1: LF, CR
// and tab among them) becomes '?', as in the name the slide show stores, so the label is one
// line and every such character is seen.
QString labelText(const QString& name);

}  // namespace platform
