#include "platform/Registry.h"

#include "platform/WinErrors.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Key paths are written without leading or trailing backslashes, as sections of the hive file.
QString KeyPath(const QString& Key)
{
    qsizetype first = 0;
    qsizetype last = Key.size();
    while (first < last && Key[first] == u'\\')
        ++first;
    while (last > first && Key[last - 1] == u'\\')
        --last;
    return Key.sliced(first, last - first);
}

} // namespace

TRegistry::TRegistry(TRootKey RootKey) : FRootKey(RootKey) {}

QString TRegistry::HiveFileName(TRootKey RootKey)
{
    const QString dir = qEnvironmentVariable("QV_REGISTRY_DIR");
    if (!dir.isEmpty())
        return QDir(dir).filePath(RootKey == TRootKey::HKEY_CURRENT_USER ? QStringLiteral("user.ini")
                                                                         : QStringLiteral("machine.ini"));
    if (RootKey == TRootKey::HKEY_LOCAL_MACHINE)
        return QStringLiteral("/etc/xdg/quorvane-registry.ini");
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is invalid by the XDG rules and is ignored like an unset one.
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return QDir(configHome).filePath(QStringLiteral("quorvane-registry.ini"));
}

TMemIniFile& TRegistry::Hive()
{
    if (!FHive) {
        FHive = std::make_unique<TMemIniFile>(HiveFileName(FRootKey));
        FHive->SetEncoding(TIniEncoding::Utf8);
    }
    return *FHive;
}

int TRegistry::WriteHive()
{
    // A hive file that exists but could not be read holds values never seen here; writing would replace them
    // all by the one just stored.
    const int loadError = Hive().LoadError();
    if (loadError != WinError::Success && loadError != WinError::FileNotFound && loadError != WinError::PathNotFound)
        return loadError;
    // The per-user configuration folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(Hive().FileName()).absolutePath());
    return Hive().UpdateFile();
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    CloseKey();
    const QString path = KeyPath(Key);
    if (!CanCreate && !Hive().SectionExists(path))
        return false;
    FCurrentKey = path;
    FKeyOpen = true;
    FWritable = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& Key)
{
    CloseKey();
    const QString path = KeyPath(Key);
    if (!Hive().SectionExists(path))
        return false;
    FCurrentKey = path;
    FKeyOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    // The next key opened reads the hive file again, so that changes made by others are seen.
    FHive.reset();
    FCurrentKey.clear();
    FKeyOpen = false;
    FWritable = false;
}

bool TRegistry::KeyExists(const QString& Key)
{
    const QString path = KeyPath(Key);
    if (Hive().SectionExists(path))
        return true;
    const QString prefix = path + u'\\';
    for (const QString& section : Hive().ReadSections()) {
        if (section.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TRegistry::ValueExists(const QString& Name) const
{
    return FKeyOpen && FHive->ValueExists(FCurrentKey, Name);
}

QString TRegistry::ReadString(const QString& Name) const
{
    return FKeyOpen ? FHive->ReadString(FCurrentKey, Name, QString()) : QString();
}

int TRegistry::ReadInteger(const QString& Name, int Default) const
{
    return FKeyOpen ? FHive->ReadInteger(FCurrentKey, Name, Default) : Default;
}

int TRegistry::WriteString(const QString& Name, const QString& Value)
{
    if (!FWritable)
        return WinError::AccessDenied;
    Hive().WriteString(FCurrentKey, Name, Value);
    return WriteHive();
}

int TRegistry::WriteInteger(const QString& Name, int Value)
{
    return WriteString(Name, QString::number(Value));
}
