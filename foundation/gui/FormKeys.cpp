/*
 * Turns F1 into a call of the form's help and F11 into a message box with the text ControlHint
 * finds for the focused control.
 */
#include "foundation/gui/FormKeys.h"

#include "foundation/ShowMessageDlg.h"
#include "foundation/gui/WinUtils.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

QString ControlHint(const QWidget* Form, const QWidget* Control)
{
    QString hint;
    // The nearest titled group box wins; a box without a title is passed over and the search goes
    // on outwards.
    if (qobject_cast<const QRadioButton*>(Control))
        for (const QWidget* w = Control->parentWidget(); w && hint.isEmpty(); w = w->parentWidget())
            if (const auto* group = qobject_cast<const QGroupBox*>(w))
                hint = group->title();
    if (hint.isEmpty())
        hint = Control->toolTip();
    // The loop has no early exit: of several labels with this buddy, the last one found gives the
    // hint.
    if (hint.isEmpty())
        for (const QLabel* label : Form->findChildren<QLabel*>())
            if (label->buddy() == Control)
                hint = label->text();
    if (hint.isEmpty())
        if (const auto* edit = qobject_cast<const QLineEdit*>(Control))
            hint = edit->placeholderText();
    return hint;
}

bool HandleFormKeys(const QWidget* Form, const QKeyEvent* Event, const std::function<void()>& Help)
{
    if (Event->modifiers() != Qt::NoModifier)
        return false;
    if (Event->key() == Qt::Key_F1) {
        // Help must hold a function, as calling an empty std::function throws.
        Help();
        return true;
    }
    if (Event->key() != Qt::Key_F11)
        return false;
    if (const QWidget* control = Form->focusWidget())
        if (const QString hint = ControlHint(Form, control); !hint.isEmpty())
            MsgDialog(BottomLeftPos(control), hint, 0, mdtCustom, mbYes, dmActiveForm);
    // F11 counts as handled even when no control had the focus or no hint was found.
    return true;
}
