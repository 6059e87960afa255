/*
 * Walks all descendants of a window and compares each one's geometry with its direct parent's
 * rectangle, both in the parent's coordinates.
 */
#include "tests/fakes/ControlsOutsideParent.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QWidget>

namespace {

// Climbs the whole parent chain, so a label deep inside a scroll area's viewport counts as owned
// too, not just the viewport.
bool OwnedPart(const QWidget* Widget)
{
    for (const QObject* p = Widget->parent(); p != nullptr; p = p->parent())
        if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p))
            return true;
    return false;
}

QString NameOf(const QWidget* Widget)
{
    if (!Widget->objectName().isEmpty())
        return Widget->objectName();
    return QString::fromLatin1(Widget->metaObject()->className());
}

} // namespace

QStringList ControlsOutsideParent(const QWidget& Window)
{
    QStringList found;
    for (const QWidget* child : Window.findChildren<QWidget*>()) {
        // A child that is a window has its geometry in screen coordinates, so comparing it with
        // the parent would mean nothing.
        if (child->isWindow() || !child->isVisibleTo(&Window) || OwnedPart(child))
            continue;
        const QWidget* parent = child->parentWidget();
        // Touching the edge is allowed: a child that fills its parent exactly is not reported.
        if (!parent->rect().contains(child->geometry())) {
            const QRect g = child->geometry();
            found << QStringLiteral("%1 (%2,%3 %4x%5) in %6x%7")
                         .arg(NameOf(child))
                         .arg(g.x())
                         .arg(g.y())
                         .arg(g.width())
                         .arg(g.height())
                         .arg(parent->width())
                         .arg(parent->height());
        }
    }
    return found;
}
