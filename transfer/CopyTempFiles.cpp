#include "transfer/CopyTempFiles.h"

#include "platform/OpenFolder.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

constexpr QLatin1String Prefix(".qvcopy-");
constexpr QLatin1String Suffix(".tmp");
constexpr int HexDigits = 16;
// A younger file may belong to a copy that has created it and not locked it yet.
constexpr int64_t LeftoverMinAgeSeconds = 60;

// Adds Folder to those looked at; false when it was there already. The list lives as long as the copy workers,
// which may still run while the program's statics are destroyed.
bool FirstLookAt(const QString& Folder)
{
    static auto* const mutex = new std::mutex;
    static auto* const folders = new QSet<QString>;
    std::lock_guard<std::mutex> lock(*mutex);
    if (folders->contains(Folder))
        return false;
    folders->insert(Folder);
    return true;
}

} // namespace

bool IsCopyTempName(const QString& Name)
{
    if (Name.size() != Prefix.size() + HexDigits + Suffix.size() || !Name.startsWith(Prefix) || !Name.endsWith(Suffix))
        return false;
    const QStringView digits = QStringView(Name).mid(Prefix.size(), HexDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QString NewCopyTempName()
{
    return Prefix + QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(HexDigits, u'0') +
           Suffix;
}

void RemoveLeftoverCopyTemps(const TOpenFolder& Folder)
{
    if (!FirstLookAt(Folder.Path()))
        return;
    QStringList names;
    // A folder that cannot be read (or only in part) leaves what it does not show.
    (void)Folder.ReadNames(names);
    for (const QString& name : names) {
        // Whatever stays has its reason: held by a running copy, no regular file, or not ours to delete.
        if (IsCopyTempName(name))
            (void)Folder.DeleteIfUnlocked(name, LeftoverMinAgeSeconds);
    }
}
