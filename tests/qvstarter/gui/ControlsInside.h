#pragma once

// Finds the controls of a laid-out window that stick out of their parent and so are cut off on the screen.
// A window test asserts
//
//     EXPECT_EQ(ControlsOutsideParent(dialog).join(u' ').toStdString(), "");
//
// after the window was shown (or its layout activated). Controls hidden on purpose and separate windows (pop-ups,
// drop-down lists) are left out.

#include <QRect>
#include <QStringList>
#include <QWidget>

inline QStringList ControlsOutsideParent(const QWidget& Window)
{
    QStringList found;
    for (const QWidget* w : Window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&Window))
            continue;
        const QWidget* parent = w->parentWidget();
        if (parent != nullptr && !parent->rect().contains(w->geometry())) {
            const QString name =
                w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            found << name;
        }
    }
    return found;
}
