#include "qvwatchdog/MonTask.h"

#include "foundation/StringUtils.h"

#include <algorithm>

namespace QvWatchdog {

std::pair<qsizetype, bool> TMatchList::Find(const QString& Item) const
{
    // Items equal without regard to case sort by their exact text, so a case-sensitive list has one order too.
    const auto less = [this](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        if (folded != 0 || FSensitivity == Qt::CaseInsensitive)
            return folded < 0;
        return a.compare(b, Qt::CaseSensitive) < 0;
    };
    const auto it = std::lower_bound(FItems.cbegin(), FItems.cend(), Item, less);
    const bool found = it != FItems.cend() && it->compare(Item, FSensitivity) == 0;
    return {it - FItems.cbegin(), found};
}

bool TMatchList::Add(const QString& Item)
{
    const auto [index, found] = Find(Item);
    if (found)
        return false;
    FItems.insert(index, Item);
    return true;
}

bool TMatchList::Contains(const QString& Item) const
{
    return Find(Item).second;
}

bool TMatchList::Remove(const QString& Item)
{
    const auto [index, found] = Find(Item);
    if (found)
        FItems.removeAt(index);
    return found;
}

void TMatchList::SetCommaText(const QString& Text)
{
    FItems.clear();
    // The sorted comma text has its items split as a string list splits comma text, and quotes only those that
    // need them, which reading the tokens back removes.
    for (QString rest = SortCommaText(Text); !rest.isEmpty();)
        Add(ReadNextQuotedToken(rest, u',', u'"'));
}

} // namespace QvWatchdog
