#pragma once

// F11 in the editing dialogs: the hint (tool tip) of the control that has the focus, shown in a message box
// that closes by itself, for users who work without the mouse.

class QKeyEvent;
class QWidget;

// Shows the hint of Form's focused control below that control; nothing when it has no hint.
void ShowFocusedHint(const QWidget* Form);

// For a form's keyPressEvent: F11 shows the hint and returns true; any other key returns false.
bool HandleHintKey(const QWidget* Form, const QKeyEvent* Event);
