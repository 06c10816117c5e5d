#pragma once

#include <QIcon>

namespace builder {

// The builder's window icon: 48, 32, 24 and 16 pixels square.
QIcon programIcon();

}  // namespace builder
