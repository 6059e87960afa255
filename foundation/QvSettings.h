#pragma once

// The settings model that the suite shares with the main backup program: the record of the suite's
// settings with its sub-records, the enumerations of what to do with the computer after a run, and the
// process-wide values every program sets up at start (settings folder, date and time patterns, the about
// text's year range, the placeholders offered for program starts). The programs fill the parts they need;
// everything else stays zero.
//
// The process-wide values are written by the main thread while a program starts and only read afterwards,
// also by copy threads. The Windows version and 64-bit flags are those of foundation/SystemInfo.h.

#include <QDateTime>
#include <QFlags>
#include <QString>

#include <array>

// The ordinals of these enumerations are stored in settings and job files.

// What to do with the computer after a run.
enum TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
enum TSuspendMode { smNone, smStandby, smHibernate };
// Where the settings folder came from.
enum TIniLoc { ilNormal, ilRegistry, ilCommand };

// Elements of a set: each value is the bit of its ordinal, as the set is stored (waDefPos ordinal 0 = 1).
enum TWindowAction { waDefPos = 0x1, waChangeSize = 0x2, waToolTips = 0x4 };
Q_DECLARE_FLAGS(TWindowActions, TWindowAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWindowActions)

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

enum TPrinterOrientation { poPortrait, poLandscape };

// Page margins in tenths of a millimetre.
struct TPrinterMargins
{
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Right = 0;
    qint32 Bottom = 0;
};

// How the text viewer prints; kept with the suite's settings, read from section [Printer] of the main
// program's settings file.
struct TPrinterSettings
{
    QString PrtName; // empty: the system's default printer
    TPrinterMargins Margins;
    int Feed = 0; // kept with the record; nothing here reads or sets it
    QString FontName;
    int FontSize = 0; // points
    TFontStyles FontStyle;
    TPrinterOrientation Orientation = poPortrait;
};

struct TDateSelection
{
    int Mode = 0;
    int Count = 0;
    int Auto = 0;
    QDateTime Date; // zero: a null date-time
};

struct TQvCopySettings
{
    QString NoCompress;
    int CompMode = 0;
    int BufferSize = 0;
    int FTPBufferSize = 0;
};

struct TQvSecCopySettings
{
    QString BakPrefix;
    QString SyncPrefix;
    QString BakSuffix;
    QString SyncSuffix;
};

struct TQvViewSettings
{
    TWindowActions WindowActions;
    bool SizeProgress = false;
    bool InstantShowTask = false;
    bool StatusOnTop = false;
    bool PlaySound = false;
    bool ShowNotifications = false;
    bool ShowToolTips = false;
    bool DarkMode = false;
    int AutoWaitTime = 0;
    int ComBgCol = 0;
    int ComFgCol = 0;
    QString CustomCols;
};

struct TProxyParams
{
    bool UseProxy = false;
    QString Server;
    QString Username;
    QString Password;
    int Port = 0;
};

struct TQvStartSettings
{
    bool NoSplashScreen = false;
    bool FailNotification = false;
    bool ScanOnStart = false;
    bool UpdateChg = false;
    bool CheckUpdates = false;
    TProxyParams ProxySettings;
    int StartupDelay = 0;
};

struct TQvShutdownSettings
{
    TDownMode DownMode = dmNone;
    bool LockComputer = false;
    int ShutdownDelay = 0;
};

struct TQvLogSettings
{
    int LogMode = 0;
    int LogSize = 0;
    bool DecimalSizes = false;
    QString MailLogPrefix;
    TDateSelection LogDelSettings;
};

struct TQvOtherSettings
{
    QString DefaultTask;
    QString DefDriveId;
    int MinPwdLength = 0;
    int MaxWaitTime = 0;
    bool ContextMenu = false;
    bool UseWizard = false;
    bool VssLog = false;
    bool SMTPLog = false;
};

struct TQvDirectories
{
    QString TaskDir;
    QString LogDir;
    QString TempDir;
    TIniLoc IniLoc = ilNormal;
    bool UseTaskDir = false;
    bool UseLogDir = false;
    bool UseTempDir = false;
};

struct TQvSettings
{
    TQvCopySettings CopySettings;
    TQvSecCopySettings SecCopySettings;
    TQvViewSettings ViewSettings;
    TQvStartSettings StartSettings;
    TQvShutdownSettings ShutdownSettings;
    TPrinterSettings PrinterSettings;
    TQvLogSettings LogSettings;
    TQvOtherSettings OtherSettings;
    TQvDirectories Directories;
};

// Indexes of the date and time patterns. The display patterns (date, time with and without seconds) are
// in the syntax of the suite's date formatter ("nn" minutes, "am/pm"); the picker patterns in that of the
// date and time pickers ("tt" the AM/PM designator).
enum TDateTimePatternIndex { dtpDate, dtpTimeSeconds, dtpTime, dtpPickerDate, dtpPickerTime };

// The first year of the about text's year range.
constexpr int AboutFirstYear = 2004;

struct TQvGlobals
{
    TQvSettings Settings;   // the suite's settings, all zero at start
    QString SettingsDir;    // the settings folder
    QString MainIniName;    // full name of the main program's settings file
    QString UserName;       // the logged-on user's name, for the user-name text
    QString DefaultLogName; // empty unless a program sets it
    QString AttachmentDir;  // default folder of attachment file dialogs; empty unless a program sets it
    // The year range of the about text: the first year, a hyphen, the current year and a blank.
    QString YearRange;
    // By TDateTimePatternIndex: "yyyy-mm-dd", "hh:nn:ss", "hh:nn", "yyyy-MM-dd", "HH:mm" until
    // InitDateTimePatterns runs.
    std::array<QString, 5> DateTimePatterns;
};

// The process-wide values.
TQvGlobals& QvGlobals();
// Puts the process-wide values back to their state at program start (tests).
void ResetQvGlobals();

// Sets the patterns from the user's locale (the default QLocale): whether it shows the time in 24 hours,
// and the order of day, month and year in its short date (foundation/LocaleDates.h), so that the pickers show
// the dates of the lists and logs. Every program runs it at start (foundation/gui/ProgramStartup.h).
void InitDateTimePatterns();
// The same from the two locale facts: Hour24, and DateOrder 0 month-day-year, 1 day-month-year, any other
// value year-month-day. The picker time pattern is "HH:mm" in 24 hours, else "hh:mm tt"; the display
// times follow ("hh:nn" or "hh:nn am/pm", with seconds ":ss" before the marker). The picker date is
// "MM/dd/yyyy", "dd.MM.yyyy" or "yyyy-MM-dd", and the display date takes the same pattern.
void InitDateTimePatterns(bool Hour24, int DateOrder);

// The placeholders that a program start (a task's command line) may hold, in the order the placeholder
// picker offers them.
inline constexpr std::array<const char*, 10> ProgramStartPlaceholders = {
    "%taskname%", "%dest%",     "%zipname%",  "%sysdir%",  "%taskdir%",
    "%progpath%", "%username%", "%password%", "%logfile%", "%status%"};
