#pragma once

// List routines of the editing dialogs that need no widgets: string lists written as delimited text, and
// moving a selection of entries up or down by one place.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>

// Splits Text at Delimiter and, outside quotes, at white space (any character up to the blank). An entry that
// starts with Quote runs to the closing Quote and may hold delimiters and blanks; a doubled Quote inside it
// stands for one. Empty entries between two delimiters are kept, and a delimiter at the very end adds an empty
// last entry.
QStringList DelimitedTextToList(const QString& Text, QChar Delimiter, QChar Quote);
// The inverse: the entries joined by Delimiter, an entry holding white space, Delimiter or Quote put in Quote
// characters (inner ones doubled). A list of one empty entry gives two Quote characters.
QString ListToDelimitedText(const QStringList& List, QChar Delimiter, QChar Quote);

// Comma text: the delimited text with the comma and the double quote.
inline QStringList CommaTextToList(const QString& Text)
{
    return DelimitedTextToList(Text, u',', u'"');
}
inline QString ListToCommaText(const QStringList& List)
{
    return ListToDelimitedText(List, u',', u'"');
}

// The entry to select after entries were removed: the one now at FormerIndex, or the last one when FormerIndex
// lies beyond the end; -1 for an empty list.
inline int IndexAfterRemoval(int FormerIndex, int Count)
{
    return FormerIndex < Count ? FormerIndex : Count - 1;
}

// Moves each entry at the indexes Selected one place up, taking them in ascending order. A block of selected
// entries that has reached the top stays where it is, so the entries keep their order among each other.
// Returns the new indexes of the selected entries in ascending order (the first one is the new current
// entry). Indexes outside Items are ignored.
template <typename T> QList<int> MoveItemsUp(QList<T>& Items, QList<int> Selected)
{
    std::sort(Selected.begin(), Selected.end());
    Selected.erase(std::unique(Selected.begin(), Selected.end()), Selected.end());
    QList<int> moved;
    int top = 0;
    for (int index : Selected) {
        if (index < 0 || index >= Items.size())
            continue;
        if (index > top) {
            Items.swapItemsAt(index, index - 1);
            --index;
        }
        if (index == top)
            ++top;
        moved.append(index);
    }
    return moved;
}

// The same downwards, in descending order; the returned indexes are in descending order too, the first being
// the new current entry.
template <typename T> QList<int> MoveItemsDown(QList<T>& Items, QList<int> Selected)
{
    std::sort(Selected.begin(), Selected.end(), std::greater<int>());
    Selected.erase(std::unique(Selected.begin(), Selected.end()), Selected.end());
    QList<int> moved;
    int limit = static_cast<int>(Items.size()) - 1;
    for (int index : Selected) {
        if (index < 0 || index >= Items.size())
            continue;
        if (index < limit) {
            Items.swapItemsAt(index, index + 1);
            ++index;
        }
        if (index == limit)
            --limit;
        moved.append(index);
    }
    return moved;
}
