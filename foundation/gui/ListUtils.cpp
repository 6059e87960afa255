/*
 * Moves a history between a combo box and an ini file and gives the combo its look. Loading and
 * adding copy the items into a string list, let the history routines change that list and refill
 * the combo from it. The look is recorded in a property of the combo, which SetComboStyle writes
 * and ComboStyle reads.
 */
#include "foundation/gui/ListUtils.h"

#include <QComboBox>
#include <QVariant>

namespace {

const char* const SimpleStyleProperty = "qvSimpleComboStyle";

// Hides the drop-down button of a combo box.
const QString SimpleStyleSheet =
    QStringLiteral("QComboBox::drop-down { width: 0px; border: none; } QComboBox::down-arrow { image: none; }");

QStringList ComboItems(const QComboBox* Combo)
{
    QStringList items;
    items.reserve(Combo->count());
    for (int i = 0; i < Combo->count(); ++i)
        items.append(Combo->itemText(i));
    return items;
}

// Only a negative MaxCount stands for the visible count; 0 is passed on as 0.
int ComboMaxCount(const QComboBox* Combo, int MaxCount)
{
    return MaxCount < 0 ? Combo->maxVisibleItems() : MaxCount;
}

// The combo shows Items with the first one selected, in the style its number of items asks for.
void ShowHistoryItems(QComboBox* Combo, const QStringList& Items)
{
    Combo->clear();
    Combo->addItems(Items);
    if (!Items.isEmpty())
        Combo->setCurrentIndex(0);
    // A single item is already shown in the edit field, so there is a choice only from two items
    // on.
    SetComboStyle(Combo, Items.size() >= 2 ? TComboStyle::DropDown : TComboStyle::Simple);
}

} // namespace

void SetComboStyle(QComboBox* Combo, TComboStyle Style)
{
    const bool simple = Style == TComboStyle::Simple;
    // A combo box that never got the property reads as false, that is as DropDown. An unchanged
    // look leaves the style sheet alone.
    if (Combo->property(SimpleStyleProperty).toBool() == simple)
        return;
    Combo->setProperty(SimpleStyleProperty, simple);
    Combo->setStyleSheet(simple ? SimpleStyleSheet : QString());
}

TComboStyle ComboStyle(const QComboBox* Combo)
{
    return Combo->property(SimpleStyleProperty).toBool() ? TComboStyle::Simple : TComboStyle::DropDown;
}

void LoadHistoryCombo(const QString& IniName, const QString& Section, QComboBox* Combo, int MaxCount,
                      bool ReplaceQuotes)
{
    QStringList items = ComboItems(Combo);
    LoadHistoryFromFile(IniName, Section, QString(), items, ComboMaxCount(Combo, MaxCount), ReplaceQuotes);
    ShowHistoryItems(Combo, items);
}

int SaveHistoryCombo(const QString& IniName, const QString& Section, bool Erase, const QComboBox* Combo, int MaxCount,
                     bool ReplaceQuotes)
{
    // Only the items are saved; a text typed but not yet added is not among them.
    return SaveHistoryToFile(IniName, Section, QString(), Erase, ComboItems(Combo), ComboMaxCount(Combo, MaxCount),
                             ReplaceQuotes);
}

void AddToHistoryCombo(QComboBox* Combo, const QString& Text)
{
    QStringList items = ComboItems(Combo);
    AddToHistory(items, Text, Combo->maxVisibleItems());
    ShowHistoryItems(Combo, items);
}
