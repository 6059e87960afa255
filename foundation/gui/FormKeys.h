#pragma once

// The keys of the programs' main windows: F1 opens the window's help, and F11 shows what the focused control is
// for, in a box below it that closes by itself, for users who work without the mouse. The editing dialogs have an
// F11 of their own that shows tool tips only (dialogs/FormHint.h).

#include <QString>
#include <functional>

class QKeyEvent;
class QWidget;

// What F11 names Control of Form by: a radio button by the title of its group box; any control by its tool tip,
// else by the text of a label of Form whose buddy it is, else, for a line edit, by its placeholder. Empty when
// none of them is there.
QString ControlHint(const QWidget* Form, const QWidget* Control);

// For a main window's keyPressEvent: F1 without modifiers calls Help, F11 shows the hint of Form's focused control
// (nothing when it has none). True when the key was one of the two.
bool HandleFormKeys(const QWidget* Form, const QKeyEvent* Event, const std::function<void()>& Help);
