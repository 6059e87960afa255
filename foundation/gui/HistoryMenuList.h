#pragma once

#include "foundation/HistoryList.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;

// A history list that also shows its entries as numbered items of a menu. The items follow those the menu held
// when it was assigned, after a separator when there were any: entry i is captioned with the number i + 1 in
// hexadecimal, a blank and the entry ("1 first", ..., "F fifteenth", "10 sixteenth"). A second menu (Menu2) is
// emptied and shows the same items. Clicking an item reports its entry to OnAutoItemClick, or, when that is not
// set, its index to OnAutoItemClickIndex; both receive Menu as the sender.
//
// With ShowHotKeys (the default) an "&" of an entry marks the item's accelerator; without, it is shown as it is.
// With RadioMenu the items are radio items of one group, and the entry whose item was checked keeps its check
// when the items are renewed; without RadioMenu the items carry no check.
class THistoryMenuList : public THistoryList
{
public:
    using TAutoItemClickEvent = std::function<void(QMenu* Sender, const QString& Entry)>;
    using TAutoItemClickIndexEvent = std::function<void(QMenu* Sender, int Index)>;

    THistoryMenuList();
    ~THistoryMenuList() override;

    QMenu* Menu() const { return FMenu; }
    void SetMenu(QMenu* Value);
    QMenu* Menu2() const { return FMenu2; }
    void SetMenu2(QMenu* Value);
    bool ShowHotKeys() const { return FShowHotKeys; }
    void SetShowHotKeys(bool Value);
    bool RadioMenu() const { return FRadioMenu; }
    void SetRadioMenu(bool Value);
    void SetOnAutoItemClick(TAutoItemClickEvent Event) { FOnAutoItemClick = std::move(Event); }
    void SetOnAutoItemClickIndex(TAutoItemClickIndexEvent Event) { FOnAutoItemClickIndex = std::move(Event); }

    // Checks the menu item of the entry S (RadioMenu); false when S is no entry.
    bool SelectMenuItem(const QString& S);

protected:
    void RemoveItems() override;
    void AddItems() override;
    // The click handler of the numbered items.
    virtual void MenuItemClick(QAction* Item);

private:
    void RemoveMenuItems();
    void AddMenuItems();
    void RenewMenuItems();

    QPointer<QMenu> FMenu;
    QPointer<QMenu> FMenu2;
    QList<QPointer<QAction>> FItems; // the separator (when there is one) and the numbered items, in menu order
    std::unique_ptr<QActionGroup> FGroup;
    int SeparatorCount = 0;
    qsizetype MenuSizeBefore = 0;
    bool FShowHotKeys = true;
    bool FRadioMenu = false;
    QString FCheckedItem;
    TAutoItemClickEvent FOnAutoItemClick;
    TAutoItemClickIndexEvent FOnAutoItemClickIndex;
};
