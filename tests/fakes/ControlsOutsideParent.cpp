#include "tests/fakes/ControlsOutsideParent.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace {

QString NameOf(const QWidget& W)
{
    if (!W.objectName().isEmpty())
        return W.objectName();
    if (const auto* b = qobject_cast<const QAbstractButton*>(&W); b && !b->text().isEmpty())
        return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(&W); l && !l->text().isEmpty())
        return l->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(&W); g && !g->title().isEmpty())
        return g->title();
    return QString::fromLatin1(W.metaObject()->className());
}

} // namespace

QStringList ControlsOutsideParent(const QWidget& Window)
{
    QStringList found;
    for (const QWidget* w : Window.findChildren<QWidget*>()) {
        const QWidget* parent = w->parentWidget();
        if (!parent || w->isWindow() || !w->isVisibleTo(&Window))
            continue;
        if (!parent->rect().contains(w->geometry()))
            found << NameOf(*w) + QStringLiteral(" in ") + NameOf(*parent);
    }
    return found;
}
