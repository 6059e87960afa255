#pragma once

// Finds the controls of a window that the user cannot see whole. A window test lays the window out (shows it, or
// runs its setup) and asserts
//
//     EXPECT_EQ(MisplacedControls(dlg).join(u' ').toStdString(), "");
//
// Looked at: every visible control under Window. A control is misplaced when it sticks out of its parent, when
// it overlaps a visible sibling or the title of the group box it lies in, or when its text needs more room than
// the control has (a label, a push or tool button, a check box or radio button; a word-wrapped label needs the
// height its text takes at its width).
// Controls that lay out their own inner parts (lists, edits, combo and spin boxes, buttons) are checked as a
// whole; their inner parts are not.

#include <QStringList>

class QWidget;

// The misplaced controls of Window, each as "<name>: <what is wrong>" with the control's object name (else its
// text, else its class name), in the order in which they were found.
QStringList MisplacedControls(const QWidget& Window);
