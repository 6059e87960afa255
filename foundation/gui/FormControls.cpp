/*
 * Builds named push buttons and check boxes through one template, so that both kinds are set up
 * alike.
 */
#include "foundation/gui/FormControls.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// TControl needs a constructor taking caption and parent; without a Parent the caller owns the
// result at first.
template <typename TControl>
TControl* NamedControl(const QString& Name, const QString& Caption, const QString& Hint, QWidget* Parent)
{
    auto* control = new TControl(Caption, Parent);
    control->setObjectName(Name);
    if (!Hint.isEmpty())
        control->setToolTip(Hint);
    return control;
}

} // namespace

QPushButton* Button(const QString& Name, const QString& Caption, const QString& Hint, QWidget* Parent)
{
    return NamedControl<QPushButton>(Name, Caption, Hint, Parent);
}

QCheckBox* CheckBox(const QString& Name, const QString& Caption, const QString& Hint, QWidget* Parent)
{
    return NamedControl<QCheckBox>(Name, Caption, Hint, Parent);
}
