#include "foundation/NumberedEntries.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/MemIniFile.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

// The number at the end of Name when Name is the name of an entry; -1 otherwise.
int EntryIndex(const QString& Name, const std::function<QString(int)>& EntryName)
{
    qsizetype start = Name.size();
    while (start > 0 && Name[start - 1].isDigit() && Name[start - 1].unicode() < 0x80)
        --start;
    // Ten digits hold every index of an int; more (leading zeros aside) are no entry of a list we read.
    const QStringView digits = QStringView(Name).sliced(start);
    if (digits.isEmpty() || digits.size() > 10)
        return -1;
    const qint64 index = digits.toLongLong();
    if (index > std::numeric_limits<int>::max())
        return -1;
    return EntryName(int(index)).compare(Name, Qt::CaseInsensitive) == 0 ? int(index) : -1;
}

TNumberedEntries Collect(const TMemIniFile& Ini, const QString& CountSection, const QString& CountIdent,
                         const QStringList& Names, const std::function<QString(int)>& Name)
{
    TNumberedEntries entries;
    // A missing count is a list of none; a count that is there must be a number of entries.
    const int count = Ini.ReadInteger(CountSection, CountIdent, -1);
    const bool valid = count >= 0 || !Ini.ValueExists(CountSection, CountIdent);
    entries.Count = std::max(count, 0);
    for (const QString& name : Names) {
        const int index = EntryIndex(name, Name);
        if (index < 0)
            continue;
        if (!valid)
            ++entries.LeftOut;
        else if (index < entries.Count)
            entries.Indexes.append(index);
    }
    // Names are unique in the file, and so are the indexes they give.
    std::sort(entries.Indexes.begin(), entries.Indexes.end());
    if (!valid) {
        // The text as it stands, cut where a damaged value would fill a whole line or box.
        entries.Damage =
            SafeFormat(Tr("The file \"%s\" is damaged: [%s] %s=%.40s is not a valid count."), Ini.FileName(),
                       CountSection, CountIdent, Ini.ReadString(CountSection, CountIdent, QString()));
        if (entries.LeftOut > 0)
            entries.Damage +=
                u' ' + SafeFormat(Tr("The %d entries that the file holds are left out."), entries.LeftOut);
    }
    return entries;
}

} // namespace

TNumberedEntries ReadNumberedKeys(const TMemIniFile& Ini, const QString& CountSection, const QString& CountIdent,
                                  const QString& Section, const std::function<QString(int)>& Name)
{
    return Collect(Ini, CountSection, CountIdent, Ini.ReadSection(Section), Name);
}

TNumberedEntries ReadNumberedSections(const TMemIniFile& Ini, const QString& CountSection, const QString& CountIdent,
                                      const std::function<QString(int)>& Name)
{
    return Collect(Ini, CountSection, CountIdent, Ini.ReadSections(), Name);
}
