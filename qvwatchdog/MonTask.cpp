#include "qvwatchdog/MonTask.h"

#include "foundation/StringUtils.h"

#include <algorithm>

namespace QvWatchdog {

bool TMatchList::Less(const QString& A, const QString& B) const
{
    // Items equal without regard to case sort by their exact text, so a case-sensitive list has one order too.
    const int folded = A.compare(B, Qt::CaseInsensitive);
    if (folded != 0 || FSensitivity == Qt::CaseInsensitive)
        return folded < 0;
    return A.compare(B, Qt::CaseSensitive) < 0;
}

std::pair<qsizetype, bool> TMatchList::Find(const QString& Item) const
{
    const auto less = [this](const QString& a, const QString& b) { return Less(a, b); };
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

qsizetype TMatchList::AddAll(QStringList Items)
{
    // One merge instead of an insert each: a folder of many thousand files read at once stays quick.
    const auto less = [this](const QString& a, const QString& b) { return Less(a, b); };
    Items.removeIf([this](const QString& Item) { return Contains(Item); });
    // A list read back as it was saved is in order already; looking costs a fraction of sorting.
    if (!std::is_sorted(Items.cbegin(), Items.cend(), less))
        std::sort(Items.begin(), Items.end(), less);
    Items.erase(std::unique(Items.begin(), Items.end(),
                            [this](const QString& a, const QString& b) { return a.compare(b, FSensitivity) == 0; }),
                Items.end());
    if (Items.isEmpty())
        return 0;
    QStringList merged;
    merged.reserve(FItems.size() + Items.size());
    std::merge(FItems.cbegin(), FItems.cend(), Items.cbegin(), Items.cend(), std::back_inserter(merged), less);
    FItems = std::move(merged);
    return Items.size();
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
