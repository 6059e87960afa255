#pragma once

// Finds the controls of a window that their parent cuts off. A window test lays the window out (shows it) and
// asserts
//
//     EXPECT_EQ(ControlsOutsideParent(form).join(u' ').toStdString(), "");
//
// Looked at: every visible widget under Window; one whose rectangle does not lie wholly inside its parent's is
// reported. The inner parts of scroll areas (viewports, scroll bars) and of spin and combo boxes are left out: their
// owners place them.

#include <QStringList>

class QWidget;

// The visible controls of Window that stick out of their parent, each as "<name> <geometry> in <parent's size>".
QStringList ControlsOutsideParent(const QWidget& Window);
