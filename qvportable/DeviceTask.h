#pragma once

// QvPortable's copy settings as its settings file and its task files keep them, and the task files themselves.
//
// Both files hold the same keys for the copy settings and read them by the same rules ([Config] Overwrite,
// ArchBit, Compress, CompressAsZip, NoCompTypes; [FileFilter] Regular, FilterMode, Filter; [TimeSlot] TimeMode,
// Days, DayTime, DateFrom, DateTo): the settings code (qvportable/QvPortableSettings.h) and the task code below
// call ReadCopySettings and WriteCopySettings. A task file adds the device's friendly name, the destination as
// typed (placeholders kept) and the device folders to copy, as their paths on the device with "\" between the
// names, so that task files written on the original platform load here and the other way round.
//
// A task file is a UTF-16LE ini file (foundation/UnicodeIniFile.h) that is written new on every save, in the
// order: [Unicode], [Config] with the settings, [FileFilter], [TimeSlot], [Directories] Dir00, Dir01, ... and at
// last [Config] DirCount. Only QvPortable reads and writes task files.

#include "qvportable/TimeSlot.h"
#include "transfer/TextFilter.h"

#include <QString>
#include <QStringList>

class TMemIniFile;

namespace QvPortable {

// The number of entries of the "Overwrite" list: 0 "existing files when older", 1 "all existing files",
// 2 "no existing files".
constexpr int OverwriteRuleCount = 3;

struct TCopySettings
{
    int Overwrite = 0;
    bool ArchBit = false;           // "Set archive bit"
    bool Compress = false;          // "Compress files"
    bool CompressAsZip = false;     // "as zip"; only together with Compress
    QStringList NoCompTypes;        // extensions without dot, lower case; the defaults unless read otherwise
    TTextFilter Filter{true, true}; // a file filter ignoring case
    TTimePeriod TimeSlot;

    // The defaults of a new window and of a missing file, Today being the local date.
    explicit TCopySettings(const QDate& Today = QDate::currentDate());
};

// Reads the copy settings from Ini into Settings; a key that is missing keeps the value Settings has:
// - Overwrite outside 0..2 gives 0; CompressAsZip counts only with Compress;
// - NoCompTypes: "#" is an empty list, an empty value keeps the list, any other value is a comma list;
// - the filter: Regular and FilterMode (0..2) first, then Filter ("*.*" read as "*"); a missing or empty text, or one
// the
//   filter refuses, leaves the text that lets every name pass ("*", for a regular expression ".") and the mode
//   fmOff; a stored "*" becomes "*.*" in the file filter and keeps its mode;
// - the time slot: Days (any integer; a value that is none keeps the number), TimeMode (0..6), then those of
//   DayTime, DateFrom, DateTo that are not empty, in the forms of TimeSlot.h. A date or time that the rule uses and
//   that cannot be read (a TimeMode that is no rule too) sets the rule to "All", keeping the values read before it, and
//   SlotNote receives the line for the log that names the file, the key and the value; a value the rule does not use is
//   taken only when it reads.
// A filter mode that cannot be read makes the result false with Error naming the key and the value; the settings
// then hold what was read before it and must not be used.
// The time slot is written as "yyyy-MM-dd" and "HH:mm" whatever the language.
bool ReadCopySettings(const TMemIniFile& Ini, TCopySettings& Settings, QString& Error, QString& SlotNote);
// Writes the copy settings into Ini in the order of the keys above; CompressAsZip only with Compress.
void WriteCopySettings(TMemIniFile& Ini, const TCopySettings& Settings);

// The comma text of an extension list: "#" for an empty list. And back: an empty text keeps Default.
QString NoCompTypesText(const QStringList& Types);
QStringList ReadNoCompTypes(const QString& Text, const QStringList& Default);

// A list edited by the user as the copy run needs it: entries trimmed, a leading dot dropped, lower case, empty
// entries and duplicates removed, sorted.
QStringList NormalizeNoCompTypes(const QStringList& Types);

struct TDeviceTask
{
    QString DeviceName;  // the friendly name as the device list shows it
    QString Destination; // as typed, placeholders kept
    TCopySettings Settings;
    QStringList Folders; // the selected device folders' paths ("Internal storage\DCIM"), in selection order
    // Set by ReadDeviceTask: how many folder keys a DirCount that cannot be read left out. Writing the task over
    // its file would erase them.
    int LeftOut = 0;
};

// Reads the task file FileName into Task; Task.Settings supplies the values of missing keys. False with Error
// set to the message for the user when the file cannot be read, when it is no task file of this program (it
// names no device), or when its filter mode cannot be read: such a file is left as it is. Only the folder keys
// that the file holds are read; keys beyond DirCount are stale and ignored. When DirCount cannot be read, Damage
// (if given) receives the line saying that the file is damaged, and Task.LeftOut the folders left out. A time slot
// set to "All" because a value could not be read gives SlotNote (if given) the line that says so.
bool ReadDeviceTask(const QString& FileName, TDeviceTask& Task, QString& Error, QString* Damage = nullptr,
                    QString* SlotNote = nullptr);
// Writes Task as a new file FileName. False with Error set to the write error's text; a file that was there
// then stays as it was.
bool WriteDeviceTask(const QString& FileName, const TDeviceTask& Task, QString& Error);

} // namespace QvPortable
