#include "qvportable/DeviceTask.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/NumberedEntries.h"
#include "foundation/ProgramInfo.h"
#include "foundation/StoredNames.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/FolderFiles.h"
#include "platform/WinErrors.h"
#include "qvportable/DeviceCopyRun.h"

#include <QFileInfo>

namespace QvPortable {

namespace {

const QString ConfigSect = QStringLiteral("Config");
const QString FilterSect = QStringLiteral("FileFilter");
const QString TimeSect = QStringLiteral("TimeSlot");
const QString DirSect = QStringLiteral("Directories");
const QString DeviceNameKey = QStringLiteral("DeviceName");
const QString DirCountKey = QStringLiteral("DirCount");
const QString EmptyListText = QStringLiteral("#");

QString DirKey(int Index)
{
    return QStringLiteral("Dir%1").arg(Index, 2, 10, QLatin1Char('0'));
}

// The message for a stored value that cannot be read.
QString UnreadableValue(const QString& Key, const QString& Value)
{
    return SafeFormat(Tr("Invalid value for \"%s\": \"%s\""), Key, Value);
}

// Reads the number Key of Section into Value when it is there and not empty. False, with Error naming the key,
// for a value that is no number of the ini file's syntax or lies outside Low..High.
bool ReadBoundedInteger(const TMemIniFile& Ini, const QString& Section, const QString& Key, int Low, int High,
                        int& Value, QString& Error)
{
    const QString text = Ini.ReadString(Section, Key, QString()).trimmed();
    if (text.isEmpty())
        return true;
    // A text that is no number gives each of two defaults back.
    const int number = Ini.ReadInteger(Section, Key, Low - 1);
    if (number != Ini.ReadInteger(Section, Key, Low - 2) || number < Low || number > High) {
        Error = UnreadableValue(Key, text);
        return false;
    }
    Value = number;
    return true;
}

// The time slot's keys: Days, TimeMode, then the dates and times that its rule uses. A used date or time that cannot
// be read sets the rule to "All" (a slot kept from another locale or a damaged file takes every file rather than
// refusing the run), keeps the values read before it, reads no more, and Note receives the line that says so. A value
// the rule does not use is taken when it reads and otherwise left alone without a word: it never changes a run, and the
// window keeps offering it for another rule. An empty or missing value keeps its value.
void ReadTimeSlot(const TMemIniFile& Ini, TTimePeriod& Slot, QString& Note)
{
    const auto unreadable = [&](const QString& Key, const QString& Text) {
        Slot.Mode = tmAll;
        Note = SafeFormat(Tr("The time slot in \"%s\" is set to \"All\": %s"), VisibleName(Ini.FileName()),
                          UnreadableValue(Key, VisibleName(Text)));
    };
    // The number of days is any integer, the current one when the value is none: it never widens the rule to "All".
    Slot.Days = Ini.ReadInteger(TimeSect, QStringLiteral("Days"), Slot.Days);
    QString error;
    int mode = Slot.Mode;
    const QString modeKey = QStringLiteral("TimeMode");
    if (!ReadBoundedInteger(Ini, TimeSect, modeKey, 0, TimeModeCount - 1, mode, error)) {
        unreadable(modeKey, Ini.ReadString(TimeSect, modeKey, QString()).trimmed());
        return;
    }
    Slot.Mode = static_cast<TTimeMode>(mode);
    // Reads Key with Read, unless a used value before it could not be read.
    bool reset = false;
    const auto readValue = [&](const QString& Key, bool Used, auto Read) {
        const QString text = Ini.ReadString(TimeSect, Key, QString()).trimmed();
        if (reset || text.isEmpty() || Read(text) || !Used)
            return;
        unreadable(Key, text);
        reset = true;
    };
    readValue(QStringLiteral("DayTime"), mode == tmToday,
              [&](const QString& Text) { return ParseTimeSlotTime(Text, Slot.DayTime); });
    readValue(QStringLiteral("DateFrom"), mode == tmNewer || mode == tmSpan,
              [&](const QString& Text) { return ParseTimeSlotDate(Text, Slot.Dat1); });
    readValue(QStringLiteral("DateTo"), mode == tmOlder || mode == tmSpan,
              [&](const QString& Text) { return ParseTimeSlotDate(Text, Slot.Dat2); });
}

} // namespace

TCopySettings::TCopySettings(const QDate& Today)
    : NoCompTypes(QString::fromLatin1(DefaultNoCompressTypes).split(u',')), TimeSlot(DefaultTimePeriod(Today))
{
}

QString NoCompTypesText(const QStringList& Types)
{
    return Types.isEmpty() ? EmptyListText : Types.join(u',');
}

QStringList ReadNoCompTypes(const QString& Text, const QStringList& Default)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return Default;
    if (text == EmptyListText)
        return {};
    return NormalizeNoCompTypes(text.split(u','));
}

QStringList NormalizeNoCompTypes(const QStringList& Types)
{
    QStringList result;
    for (QString type : Types) {
        type = type.trimmed().toLower();
        if (type.startsWith(u'.'))
            type.remove(0, 1);
        if (!type.isEmpty() && !result.contains(type))
            result.append(type);
    }
    result.sort();
    return result;
}

bool ReadCopySettings(const TMemIniFile& Ini, TCopySettings& Settings, QString& Error, QString& SlotNote)
{
    Settings.Overwrite = Ini.ReadInteger(ConfigSect, QStringLiteral("Overwrite"), Settings.Overwrite);
    if (Settings.Overwrite < 0 || Settings.Overwrite >= OverwriteRuleCount)
        Settings.Overwrite = 0;
    Settings.ArchBit = Ini.ReadBool(ConfigSect, QStringLiteral("ArchBit"), Settings.ArchBit);
    Settings.Compress = Ini.ReadBool(ConfigSect, QStringLiteral("Compress"), Settings.Compress);
    Settings.CompressAsZip =
        Settings.Compress && Ini.ReadBool(ConfigSect, QStringLiteral("CompressAsZip"), Settings.CompressAsZip);
    Settings.NoCompTypes =
        ReadNoCompTypes(Ini.ReadString(ConfigSect, QStringLiteral("NoCompTypes"), QString()), Settings.NoCompTypes);

    TTextFilter& filter = Settings.Filter;
    filter.SetRegular(Ini.ReadBool(FilterSect, QStringLiteral("Regular"), filter.Regular()));
    // A mode that cannot be read would let every file pass a filter meant to keep some out.
    int mode = filter.Mode();
    if (!ReadBoundedInteger(Ini, FilterSect, QStringLiteral("FilterMode"), fmOff, fmExclude, mode, Error))
        return false;
    filter.SetMode(static_cast<TFilterMode>(mode));
    QString text = Ini.ReadString(FilterSect, QStringLiteral("Filter"), QString());
    if (text == QStringLiteral("*.*"))
        text = filter.MatchAll();
    try {
        filter.SetFilter(text);
    } catch (const EFilterError&) {
        // The filter keeps its fallback that lets every name pass, and is turned off below.
    }
    // An empty text and one that could not be set leave the text that lets every name pass ("*", for a regular
    // expression "."): such a filter is off. A stored "*" became "*.*" above and keeps its mode.
    if (filter.Filter() == filter.MatchAll())
        filter.SetMode(fmOff);

    ReadTimeSlot(Ini, Settings.TimeSlot, SlotNote);
    return true;
}

void WriteCopySettings(TMemIniFile& Ini, const TCopySettings& Settings)
{
    Ini.WriteInteger(ConfigSect, QStringLiteral("Overwrite"), Settings.Overwrite);
    Ini.WriteBool(ConfigSect, QStringLiteral("ArchBit"), Settings.ArchBit);
    Ini.WriteBool(ConfigSect, QStringLiteral("Compress"), Settings.Compress);
    Ini.WriteBool(ConfigSect, QStringLiteral("CompressAsZip"), Settings.Compress && Settings.CompressAsZip);
    Ini.WriteString(ConfigSect, QStringLiteral("NoCompTypes"), NoCompTypesText(Settings.NoCompTypes));
    const TTextFilter& filter = Settings.Filter;
    Ini.WriteBool(FilterSect, QStringLiteral("Regular"), filter.Regular());
    Ini.WriteInteger(FilterSect, QStringLiteral("FilterMode"), filter.Mode());
    Ini.WriteString(FilterSect, QStringLiteral("Filter"), filter.Filter());
    const TTimePeriod& slot = Settings.TimeSlot;
    Ini.WriteInteger(TimeSect, QStringLiteral("TimeMode"), slot.Mode);
    Ini.WriteInteger(TimeSect, QStringLiteral("Days"), slot.Days);
    Ini.WriteString(TimeSect, QStringLiteral("DayTime"), TimeSlotTimeText(slot.DayTime));
    Ini.WriteString(TimeSect, QStringLiteral("DateFrom"), TimeSlotDateText(slot.Dat1));
    Ini.WriteString(TimeSect, QStringLiteral("DateTo"), TimeSlotDateText(slot.Dat2));
}

bool ReadDeviceTask(const QString& FileName, TDeviceTask& Task, QString& Error, QString* Damage, QString* SlotNote)
{
    const auto ini = TUnicodeIniFile::CreateForRead(FileName, FolderFiles::PlaceOfFile(FileName));
    if (!QFileInfo(FileName).isFile() || ini->LoadError() != 0) {
        const int code = QFileInfo::exists(FileName) ? ini->LoadError() : WinError::FileNotFound;
        Error = SafeFormat(Tr("Error reading \"%s\""), FileName) + QStringLiteral("\r\n") + SystemErrorMsg(code);
        return false;
    }
    const QString deviceName = ini->ReadString(ConfigSect, DeviceNameKey, QString()).trimmed();
    if (deviceName.isEmpty()) {
        Error = SafeFormat(Tr("\"%s\" is no backup task for portable devices"), FileName);
        return false;
    }
    Task.DeviceName = deviceName;
    Task.Destination = ReadStoredName(*ini, ConfigSect, QStringLiteral("Destination"));
    QString settingsError;
    QString slotNote;
    if (!ReadCopySettings(*ini, Task.Settings, settingsError, slotNote)) {
        Error = SafeFormat(Tr("Error reading \"%s\""), FileName) + QStringLiteral("\r\n") + settingsError;
        return false;
    }
    if (SlotNote)
        *SlotNote = slotNote;
    Task.Folders.clear();
    // The folders are the section's keys DirNN below the count, in their order: the file's own keys bound the
    // work, whatever count it claims.
    const TNumberedEntries folders = ReadNumberedKeys(*ini, ConfigSect, DirCountKey, DirSect, DirKey);
    if (Damage)
        *Damage = folders.Damage;
    Task.LeftOut = folders.LeftOut;
    for (const int index : folders.Indexes) {
        const QString path = ReadStoredName(*ini, DirSect, DirKey(index));
        if (!path.isEmpty())
            Task.Folders.append(path);
    }
    return true;
}

bool WriteDeviceTask(const QString& FileName, const TDeviceTask& Task, QString& Error)
{
    try {
        auto ini = TUnicodeIniFile::CreateForWrite(FileName, true, FolderFiles::PlaceOfFile(FileName));
        const TFileVersionInfo& info = ProgramVersionInfo();
        ini->WriteProgramInfo(QStringLiteral("Program"), info.InternalName);
        ini->WriteProgramInfo(QStringLiteral("Version"), info.Version);
        ini->WriteString(ConfigSect, DeviceNameKey, Task.DeviceName);
        WriteStoredName(*ini, ConfigSect, QStringLiteral("Destination"), Task.Destination);
        WriteCopySettings(*ini, Task.Settings);
        for (int i = 0; i < Task.Folders.size(); ++i)
            WriteStoredName(*ini, DirSect, DirKey(i), Task.Folders[i]);
        ini->WriteInteger(ConfigSect, DirCountKey, static_cast<int>(Task.Folders.size()));
        ini->Save();
        return true;
    } catch (const EQvError& e) {
        Error = e.Message();
        return false;
    }
}

} // namespace QvPortable
