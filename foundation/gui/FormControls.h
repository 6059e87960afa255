#pragma once

// The push buttons and check boxes the windows build, in one parameter order: the object name (tests and F11 find
// a control by it), the caption, the hint (its tool tip; none when empty) and the parent (none: the layout that
// takes the control gives it one).

#include <QString>

class QCheckBox;
class QPushButton;
class QWidget;

QPushButton* Button(const QString& Name, const QString& Caption, const QString& Hint = QString(),
                    QWidget* Parent = nullptr);
QCheckBox* CheckBox(const QString& Name, const QString& Caption, const QString& Hint = QString(),
                    QWidget* Parent = nullptr);
