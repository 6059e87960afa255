#include "foundation/NumberedEntries.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/MemIniFile.h"

#include <QStringList>
#include <algorithm>

namespace {

// The number at the end of Name when Name is the name of that entry below Count; -1 otherwise.
int EntryIndex(const QString& Name, int Count, const std::function<QString(int)>& EntryName)
{
    qsizetype start = Name.size();
    while (start > 0 && Name[start - 1].isDigit() && Name[start - 1].unicode() < 0x80)
        --start;
    // Ten digits hold every index of an int; more (leading zeros aside) are no entry of a list we read.
    const QStringView digits = QStringView(Name).sliced(start);
    if (digits.isEmpty() || digits.size() > 10)
        return -1;
    const qint64 index = digits.toLongLong();
    if (index >= Count)
        return -1;
    return EntryName(int(index)).compare(Name, Qt::CaseInsensitive) == 0 ? int(index) : -1;
}

TNumberedEntries Collect(const TMemIniFile& Ini, const QString& CountSection, const QString& CountIdent,
                         const QStringList& Names, const std::function<QString(int)>& Name)
{
    TNumberedEntries entries;
    entries.Count = std::max(Ini.ReadInteger(CountSection, CountIdent, 0), 0);
    for (const QString& name : Names) {
        const int index = EntryIndex(name, entries.Count, Name);
        if (index >= 0)
            entries.Indexes.append(index);
    }
    // Names are unique in the file, and so are the indexes they give.
    std::sort(entries.Indexes.begin(), entries.Indexes.end());
    const int held = entries.Indexes.isEmpty() ? 0 : entries.Indexes.last() + 1;
    if (entries.Count > held)
        entries.Damage =
            SafeFormat(Tr("The file \"%s\" is damaged: [%s] %s=%d, but it holds only %d of these entries."),
                       Ini.FileName(), CountSection, CountIdent, entries.Count, int(entries.Indexes.size()));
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
