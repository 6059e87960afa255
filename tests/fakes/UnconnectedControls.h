#pragma once

// Finds the controls of a window that the user can press although nothing answers them. A button or action
// whose handler is not built yet is disabled until its handler is connected; a window test asserts
//
//     EXPECT_EQ(UnconnectedControls(form).join(u' ').toStdString(), "");
//
// Looked at: every enabled push or tool button under Window (QAbstractButton) and every enabled action of its
// menu bars, menus (with their sub-menus) and tool bars. A button answers when its clicked signal has a
// receiver, or it opens a menu, or (a tool button) its default action answers; an action answers when its
// triggered signal has a receiver besides the menus, bars and tool buttons that show it, or its action group's
// triggered signal has one. Buttons hidden on purpose cannot be pressed and are left out. Check boxes, radio buttons
// and other checkable buttons and actions hold a state that the window reads, and need no receiver.

#include <QStringList>

class QWidget;

// The enabled controls of Window that nothing answers, each by its object name (else its text, else its class
// name), in the order in which they were found.
QStringList UnconnectedControls(const QWidget& Window);
