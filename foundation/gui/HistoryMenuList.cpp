/*
 * Mirrors a history list in one or two menus as numbered actions. RemoveItems takes the actions
 * out before the base class drops its entries, and AddItems builds them once the base class has
 * its entries again. The setters for the menus and the look rebuild them too. FItems holds the
 * actions of the current build, and a click finds its entry through the number in the action's
 * caption.
 */
#include "foundation/gui/HistoryMenuList.h"

#include "foundation/ExtSysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

THistoryMenuList::THistoryMenuList() : FGroup(std::make_unique<QActionGroup>(nullptr)) {}

THistoryMenuList::~THistoryMenuList()
{
    // The actions belong to the menu and their click handlers hold this list, so they have to go
    // before the list does.
    RemoveMenuItems();
}

void THistoryMenuList::SetMenu(QMenu* Value)
{
    // The list's own items leave the old menu first, so that MenuSizeBefore does not count them
    // when the same menu is set again.
    RemoveMenuItems();
    FMenu = Value;
    MenuSizeBefore = FMenu ? FMenu->actions().size() : 0;
    AddMenuItems();
}

void THistoryMenuList::SetMenu2(QMenu* Value)
{
    // This must run while FMenu2 still points to the old menu, which it empties.
    RemoveMenuItems();
    FMenu2 = Value;
    AddMenuItems();
}

void THistoryMenuList::SetShowHotKeys(bool Value)
{
    FShowHotKeys = Value;
    RenewMenuItems();
}

void THistoryMenuList::SetRadioMenu(bool Value)
{
    FRadioMenu = Value;
    RenewMenuItems();
}

bool THistoryMenuList::SelectMenuItem(const QString& S)
{
    const int index = IndexOf(S);
    if (index < 0)
        return false;
    // With a separator in front, entry 0 stands at FItems[1].
    const qsizetype position = index + SeparatorCount;
    if (position < FItems.size() && FItems[position])
        FItems[position]->setChecked(true);
    return true;
}

void THistoryMenuList::RemoveItems()
{
    RemoveMenuItems();
    THistoryList::RemoveItems();
}

void THistoryMenuList::AddItems()
{
    THistoryList::AddItems();
    AddMenuItems();
}

void THistoryMenuList::AddMenuItems()
{
    if (!FMenu)
        return;
    const QStringList& entries = Strings();
    SeparatorCount = MenuSizeBefore > 0 && !entries.isEmpty() ? 1 : 0;
    if (SeparatorCount > 0)
        FItems.append(FMenu->addSeparator());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QString entry = entries[i];
        if (!FShowHotKeys)
            entry.replace(u'&', QStringLiteral("&&"));
        // Entry 0 gets "1" and entry 15 gets "10". No blank may precede the number, because
        // MenuItemClick takes the text before the first blank.
        const QString format = i < 15 ? QStringLiteral("%1x %s") : QStringLiteral("%2x %s");
        QAction* item = FMenu->addAction(SafeFormat(format, static_cast<int>(i + 1), entry));
        // The data holds the entry as it is, while the caption may have doubled ampersands;
        // RemoveMenuItems remembers the checked entry from here.
        item->setData(entries[i]);
        if (FRadioMenu) {
            item->setCheckable(true);
            FGroup->addAction(item);
            item->setChecked(entries[i] == FCheckedItem);
        }
        QObject::connect(item, &QAction::triggered, item, [this, item] { MenuItemClick(item); });
        FItems.append(item);
    }
    if (FMenu2) {
        FMenu2->clear();
        for (const QPointer<QAction>& item : FItems)
            FMenu2->addAction(item);
    }
}

void THistoryMenuList::MenuItemClick(QAction* Item)
{
    Item->setChecked(true);
    // "10 sixteenth" yields "10", which is 16 in base 16 and so leads to Strings()[15].
    QString number = Item->text().section(u' ', 0, 0);
    const qsizetype amp = number.indexOf(u'&');
    if (amp >= 0)
        number.remove(amp, 1);
    bool ok = false;
    const int n = number.toInt(&ok, 16);
    // An item whose entry is gone does nothing.
    if (!ok || n <= 0 || n > Count())
        return;
    if (FOnAutoItemClick) {
        // A copy, because the handler may change the history while it still uses the text.
        const QString entry = Strings()[n - 1];
        FOnAutoItemClick(FMenu, entry);
    } else if (FOnAutoItemClickIndex) {
        FOnAutoItemClickIndex(FMenu, n - 1);
    }
}

void THistoryMenuList::RemoveMenuItems()
{
    for (const QPointer<QAction>& item : FItems) {
        // The pointer is null when the action was already deleted, for instance together with its
        // menu.
        if (!item)
            continue;
        // When no item is checked, FCheckedItem keeps its value, so an entry that comes back later
        // regains its check.
        if (item->isChecked())
            FCheckedItem = item->data().toString();
        // The item may be the one whose click is being handled right now: it leaves the menus at once and is
        // deleted once that is over.
        FGroup->removeAction(item);
        for (QObject* owner : item->associatedObjects()) {
            if (auto* widget = qobject_cast<QWidget*>(owner))
                widget->removeAction(item);
        }
        item->deleteLater();
    }
    FItems.clear();
    SeparatorCount = 0;
    if (FMenu2)
        FMenu2->clear();
}

void THistoryMenuList::RenewMenuItems()
{
    RemoveMenuItems();
    AddMenuItems();
}
