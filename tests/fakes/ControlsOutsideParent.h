#pragma once

// Finds the visible controls of a window that do not lie wholly inside their parent, where part of them is cut
// off. A window test asserts
//
//     EXPECT_EQ(ControlsOutsideParent(form).join(u' ').toStdString(), "");
//
// after the window got its size (layouts activated). Hidden controls and top-level windows are left out.

#include <QStringList>

class QWidget;

// The visible controls under Window whose geometry leaves their parent's rectangle, each by its object name
// (else its text, else its class name) with its parent's.
QStringList ControlsOutsideParent(const QWidget& Window);
