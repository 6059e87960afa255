/*
 * Checks for a GUI application object before asking QAccessible whether it is active.
 */
#include "foundation/gui/ScreenReader.h"

#include <QAccessible>
#include <QGuiApplication>

bool IsScreenReaderActive()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr && QAccessible::isActive();
}
