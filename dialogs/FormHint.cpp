/*
 * Finds the tool tip that applies to the control with the focus and shows it at that control, when
 * a form passes on a plain F11.
 */
#include "dialogs/FormHint.h"

#include "foundation/ShowMessageDlg.h"
#include "foundation/gui/WinUtils.h"

#include <QKeyEvent>
#include <QWidget>

void ShowFocusedHint(const QWidget* Form)
{
    const QWidget* control = Form->focusWidget();
    if (!control)
        return;
    // A combo box's edit field has no hint of its own: the combo's is meant.
    while (control->toolTip().isEmpty() && control->parentWidget() && control->parentWidget() != Form)
        control = control->parentWidget();
    // The climb stops at Form's direct child, so a control without a hint does not fall back to
    // Form's own.
    if (control->toolTip().isEmpty())
        return;
    MsgDialog(BottomLeftPos(control), control->toolTip(), 0, mdtCustom, mbYes, dmActiveForm);
}

bool HandleHintKey(const QWidget* Form, const QKeyEvent* Event)
{
    if (Event->key() != Qt::Key_F11 || Event->modifiers() != Qt::NoModifier)
        return false;
    ShowFocusedHint(Form);
    return true;
}
