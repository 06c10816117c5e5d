#pragma once

#include <QString>

namespace platform {

// A plain modal message box captioned with the application's title.
void messageBox(const QString& text);

// Lets pending events through (the long handlers of the programs call it between steps).
void processMessages();

}  // namespace platform
