/*
 * Pushes a wait cursor on construction and pops it on destruction, so nested instances stack.
 */
#include "HourglassCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

HourglassCursor::HourglassCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

HourglassCursor::~HourglassCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace platform
