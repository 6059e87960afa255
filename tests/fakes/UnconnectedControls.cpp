/*
 * Walks a window's buttons, menu bars, tool bars and menus and collects the enabled controls whose
 * signal nothing but Qt itself receives. One TFinder serves the whole walk, so an action reached
 * by several ways is judged and reported once. Buttons come first; a tool button with a default
 * action hands that action on to the check that the bars and menus use.
 */
#include "tests/fakes/UnconnectedControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <QToolButton>

namespace {

// QObject::receivers is protected; a pointer to it taken through a derived class calls it on any object.
struct TSignalProbe : QObject
{
    using QObject::receivers;
};

int Receivers(const QObject* Sender, const char* Signal)
{
    constexpr auto receivers = &TSignalProbe::receivers;
    return (Sender->*receivers)(Signal);
}

// Qt's own connections to an action's triggered signal: every menu and menu bar that shows the action, every tool
// button (a tool bar's too) whose default action it is, and its action group.
int OwnReceivers(const QAction* Action)
{
    // An action in a group, shown in one menu and by one tool button, gives 1 + 1 + 1 = 3. The
    // tool bar around that button is an associated object too, but is not counted.
    int count = Action->actionGroup() ? 1 : 0;
    for (const QObject* holder : Action->associatedObjects()) {
        const auto* tool = qobject_cast<const QToolButton*>(holder);
        if (qobject_cast<const QMenu*>(holder) || qobject_cast<const QMenuBar*>(holder) ||
            (tool && tool->defaultAction() == Action))
            ++count;
    }
    return count;
}

QString Describe(const QObject* Control, const QString& Text)
{
    if (!Control->objectName().isEmpty())
        return Control->objectName();
    if (!Text.isEmpty())
        return Text;
    return QString::fromLatin1(Control->metaObject()->className());
}

class TFinder
{
public:
    void CheckButton(const QAbstractButton* Button)
    {
        // A button hidden on purpose (a bar's extension button until it is needed) cannot be pressed.
        const bool hidden = Button->isHidden() && Button->testAttribute(Qt::WA_WState_ExplicitShowHide);
        // isHidden() alone also holds in a window that was never shown, so the explicit mark is
        // what lets such windows be checked. isEnabled() is false inside a disabled parent too.
        if (!Button->isEnabled() || hidden || Button->isCheckable())
            return;
        if (const auto* push = qobject_cast<const QPushButton*>(Button); push && push->menu())
            return;
        if (const auto* tool = qobject_cast<const QToolButton*>(Button)) {
            if (tool->menu())
                return;
            if (tool->defaultAction()) {
                CheckAction(tool->defaultAction());
                return;
            }
        }
        if (Receivers(Button, SIGNAL(clicked(bool))) == 0)
            Report(Button, Button->text());
    }

    void CheckActions(const QWidget* Holder)
    {
        for (const QAction* action : Holder->actions())
            CheckAction(action);
    }

    QStringList Found;

private:
    void CheckAction(const QAction* Action)
    {
        // Noting the action before its menu is entered also ends the recursion where menus lead
        // back to each other.
        if (Action->isSeparator() || !Action->isEnabled() || Checked.contains(Action))
            return;
        Checked.insert(Action);
        if (const QMenu* menu = Action->menu()) {
            CheckActions(menu);
            return;
        }
        if (Action->isCheckable())
            return;
        const QActionGroup* group = Action->actionGroup();
        // An action shown in one menu has 1 receiver, Qt's own: 1 > 1 fails and it is reported.
        // One handler makes it 2 > 1.
        const bool answered = Receivers(Action, SIGNAL(triggered(bool))) > OwnReceivers(Action) ||
                              (group && Receivers(group, SIGNAL(triggered(QAction*))) > 0);
        if (!answered)
            Report(Action, Action->text());
    }

    void Report(const QObject* Control, const QString& Text) { Found << Describe(Control, Text); }

    QSet<const QAction*> Checked;
};

} // namespace

QStringList UnconnectedControls(const QWidget& Window)
{
    TFinder finder;
    for (const QAbstractButton* button : Window.findChildren<QAbstractButton*>())
        finder.CheckButton(button);
    for (const QMenuBar* bar : Window.findChildren<QMenuBar*>())
        finder.CheckActions(bar);
    for (const QToolBar* bar : Window.findChildren<QToolBar*>())
        finder.CheckActions(bar);
    // This reaches menus that no bar leads to, such as a push button's; entries already seen are
    // skipped.
    for (const QMenu* menu : Window.findChildren<QMenu*>())
        finder.CheckActions(menu);
    return finder.Found;
}
