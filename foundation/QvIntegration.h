#pragma once

// What the programs know of the suite's main backup program and its folders: where the main program and the
// suite's folders are, which log file the main program writes for a task file, how the option texts of its
// command lines are built and how its results are worded, the volume-name path syntax, and the captions and
// about text of the programs' windows. The routines that need widgets or the desktop (help, the volume toggle
// with its error box at the mouse, hints, history combos) are in foundation/gui/QvIntegration.h.
//
// The volume-name syntax names a path's file system by its label: ":LABEL:" followed by the path below that
// file system's mount point (":BACKUP:/daily"). A label that holds ":" cannot be written in it.

#include <QString>

#include <array>

// The suite's folder under the application-data folder, and that of the previous version, which is only a
// source of migration.
inline constexpr char SuiteDirName[] = "Quorvane6/";
inline constexpr char OldSuiteDirName[] = "Quorvane5/";
// The registry key whose value "Program" names the main program (local machine).
inline constexpr char MainProgramKey[] = "Software\\Quorvane6";

// The placeholders of a task's log name, in the order ReplaceTaskPlaceholders replaces them.
inline constexpr std::array<const char*, 10> TaskLogPlaceholders = {
    "%date%", "%time%", "%yaw%", "%yam%", "%year%", "%username%", "%computername%", "%dest%", "%drive%", "%volume%"};

// --- Locations ---

// The main program's full path: the file named by value "Program" of MainProgramKey of the local machine when
// it is an executable file, else the first executable file of "Quorvane" and "Quorvane.exe" in the program
// folder. The current folder is not searched. Empty when there is none. The result is always an absolute path.
QString GetMainProgramPath();

// AppPath: the suite folder (application-data folder + SuiteDirName, not created; the program folder when
// there is no application-data folder); UserPath: the documents folder; ProgPath: the program-files folder.
// Each with a trailing delimiter (empty when unknown).
void GetDefaultDirs(QString& AppPath, QString& UserPath, QString& ProgPath);
void GetDefaultDirs(QString& AppPath, QString& UserPath);

// Creates the folder Dir where it is missing for the suite's settings, logs or tasks, which name the user's files:
// each folder it makes (Dir and any missing one above it) is readable by its owner only. Folders that exist are
// left as they are. True when Dir is a folder afterwards.
bool CreatePrivateDir(const QString& Dir);

// The suite's log folder with a trailing delimiter: the log folder of the suite settings when set, else the
// settings folder, else the application-data folder.
QString GetLogDir();

// When FileName does not exist but BaseDir + OldSuiteDirName holds a file of the same name, copies that file
// to FileName. Errors are ignored: the program then starts with its defaults.
void MigrateOldFile(const QString& BaseDir, const QString& FileName);

// When FileName does not exist and the suite folder holds a file of the same name (under another path),
// copies it to FileName. True only when FileName was copied; false when no copy was needed or it failed, so
// that the caller can still migrate the previous version's file.
bool CopyFromSuiteFolder(const QString& FileName);

// --- Task files and their logs ---

// The file types that the main program stores without compression, since they are compressed already.
inline constexpr char DefaultNoCompTypes[] = "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,"
                                             "odg,odp,ods,odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,"
                                             "zip,zipx";

// The log file that the main program writes for the backup task file TaskFile: its [Global] LogName, with
// "%taskname%" replaced by the task file's name without folder and extension. A log name starting with
// "%dest%" lies in the task's [Global] Destination: when that destination's volume is present, it is resolved
// and its own placeholders are filled (ExpandLogNamePlaceholders with [Dir000] Volume and [Global] BackupCount,
// default 1); without a destination "%dest%" stays. Then ReplaceTaskPlaceholders gives the name. An absolute
// name, or one still starting with "%dest%", is the result; any other lies in GetLogDir. The default log name
// of the suite's globals when the file is missing or names no log.
QString GetTaskLogFile(const QString& TaskFile);

// Name with every placeholder of TaskLogPlaceholders replaced, in that order, without regard to case:
// "%date%" yyyy-mm-dd, "%time%" hhnnss, "%yaw%" the ISO week-year and week ("2020-53"), "%yam%" yyyy-mm,
// "%year%", "%username%", "%computername%", "%dest%" Dest, "%drive%" Dest's drive part, and "%volume%" the
// label of Dest's volume (empty when it has none or is not present). Since "%dest%" goes before "%drive%" and
// "%volume%", those two are replaced in Dest's text as well.
QString ReplaceTaskPlaceholders(const QString& Name, const QString& Dest);

// Text with "%volume%" replaced by Volume, each "%evar(NAME)%" by the value of environment variable NAME
// when that value is not empty (left as it is otherwise), then the date, time and counter placeholders
// (ReplaceDatePlaceholders with Counter).
QString ExpandLogNamePlaceholders(const QString& Text, const QString& Volume, int Counter);

// The value of the environment variable named between the first "(" of Text and the next ")"; empty when
// there is no such name.
QString GetEnvVarArg(const QString& Text);

// --- Volume-name paths ---

namespace VolumeResult {
constexpr int NoVolume = 0; // the path has no volume-name syntax
constexpr int Found = 1;
constexpr int NotFound = 2; // also for an empty path
} // namespace VolumeResult

// Turns a path in volume-name syntax into the path below the mount point of the first file system with that
// label (FindDriveByLabel). Label receives the label. When the volume is not mounted and Ask is set, the
// retry box asks for the medium until it is found or the user cancels (an unattended run cancels at once).
// Path changes only when the volume is found.
int VolumeToDrive(QString& Path, QString& Label, bool Ask);
// The file-system form of a volume-name path; Path itself when it has no volume syntax or the volume is not
// found.
QString ResolveVolumePath(const QString& Path, bool Ask);
// False only when VolumeToDrive without asking gives NotFound.
bool IsVolumeAvailable(const QString& Path);
// True with the label when Path has the volume-name syntax with a non-empty label.
bool GetVolumeNameOfPath(const QString& Path, QString& Label);

// "Lw?" when the language code is "de" (any case), else "Drv?".
QString GetDriveTemplate();
// The folder, with a trailing delimiter, in which the main program keeps the files of Path's drive in a
// backup: for "//server/share..." the path without its two leading delimiters; for a path without a drive
// part the path itself; otherwise Template with its "?" replaced by the drive's letter (Template followed
// by the letter when it has no "?"). The letter is the drive letter of GetDriveLetter (label, "Root", or
// the mount point's name), for a volume-name path its label, made a valid file name.
QString DriveToFolderName(const QString& Template, const QString& Path);

// --- Command lines and results ---

// " /" + Name.
QString MakeOption(const QString& Name);
// A blank and "/Name:Value", enclosed in double quotes (inner ones doubled) when it holds a blank, a quote or
// other white space, so that SplitCommandLine gives it back as one argument.
QString MakeStrOption(const QString& Name, const QString& Value);
QString MakeIntOption(const QString& Name, qint64 Number);

// The bit that marks a result code reported by the main program; its low byte is the error class.
constexpr int MainProgramResultFlag = 0x20000000;

// The translated text of a main-program error class followed by "!". A code with MainProgramResultFlag is
// taken by its low byte.
QString GetBackupResultText(int Code);

// --- Help, captions and texts ---

// The help's start page: the translated "qve-help.chm" as an HTML page ("qve-help.html") in the suite's help
// folder; when that page does not exist, the untranslated one. The help folder is the first that exists of: the
// program folder's "../share/quorvane/help" (an installed program), the build tree's "share/quorvane/help" and
// the installation's; else the program folder.
QString GetHelpFileName();

// The translated "no " for 0, "1st ", "2nd ", "3rd ", and N followed by the translated "th " otherwise, with
// 21, 22, 23, 31, ... taking the ending of 1, 2, 3.
QString GetOrdinalText(int N);
// The program's display name, then " - " + Text when Text is not empty, then " [" + FileName without its
// folder + "]" when FileName is not empty.
QString GetWindowCaption(const QString& Text, const QString& FileName);
// The translated "User name: " followed by the user name kept at start-up.
QString GetUserNameText();
// " - 64-bit" for a 64-bit build, else " - 32-bit".
QString GetBitnessText();
// Display name + bitness text, and with Parts > 0 " (" + the version text with that many parts + ")".
QString GetProgramNameText(int Parts);
// Display name, bitness, " (Version <full version>) - " DateText, the maker's two lines and, when OtherFile
// has version information, the lines naming the package it belongs to. Lines end with CR LF.
QString GetAboutText(const QString& OtherFile, const QString& DateText, int Parts);

// -1, 0 or 1 as the date-times named by A and B compare; a text that names no date-time counts as the
// earliest of all. Texts are read in the user's locale (short or long date, with or without time) or ISO.
int CompareDateTimeStrings(const QString& A, const QString& B);
// The same for byte sizes as FormatByteSize writes them ("512 B", "1.50 KiB", "12,3 MB"); a text that is no
// size counts as 0.
int CompareSizeStrings(const QString& A, const QString& B);
