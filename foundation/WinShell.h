#pragma once

#include <QString>
#include <cstdint>

// The shell helpers of the programs: special folders, shell links, and the shell's file operations. On
// this system special folders are the XDG folders (platform/KnownFolders.h), shell links are desktop
// entries (platform/DesktopEntry.h: "X.lnk" is written as "X.desktop") and the file operations are
// platform/ShellOperations.h. None of them raises.
//
// The original operations take an owner window for the shell's dialogs; nothing here shows a window, so
// there is no owner argument. For the same reason the silent flags and a progress title change nothing.

// The path of the special folder Csidl, empty when it is unknown.
QString GetSpecialFolderPath(int Csidl);

// The program-files folders by Kind (only its low 7 bits count): 1 common files; 2, 3, 4, 5 the
// environment variables "ProgramFiles(x86)", "CommonProgramFiles(x86)", "ProgramW6432",
// "CommonProgramW6432" when set and not empty, else the program-files (2, 4) or common-files (3, 5)
// folder; any other kind the program-files folder.
QString GetProgramFilesPath(int Kind);

// File managers watch the desktop folder themselves, so there is nothing to announce.
inline void RefreshDesktop() {}

// Shell links. The results are COM-style codes: HResult::Ok, or HResult::FromWin32(code) (negative).
// LinkFile names the link as the programs do ("X.lnk"); ShellLinkFileName gives the file written.
// Arguments is a command line in the suite's quoting (SplitCommandLine); it is read back re-joined by
// JoinCommandLine. The icon index has no counterpart in a desktop entry and is not stored.

// What is wrong with Name, typed as the name of a new shortcut: "Please specify a name for this task!" for an
// empty one, ""NAME" contains invalid characters (* ? < > : " / \ |)!" for one that is no file name (a "/" would
// put the shortcut into a folder); empty when it can be used.
QString ShortcutNameError(const QString& Name);

// The file that stands for the link LinkFile ("X.lnk" -> "X.desktop"): the name to test for an existing
// link.
QString ShellLinkFileName(const QString& LinkFile);

int32_t CreateShellLinkWithIcon(const QString& LinkFile, const QString& Target, const QString& IconFile,
                                const QString& Arguments, const QString& WorkDir, const QString& Description,
                                int IconIndex, bool RunAs);
int32_t CreateShellLink(const QString& LinkFile, const QString& Target, const QString& Arguments,
                        const QString& WorkDir, const QString& Description, bool RunAs);
// All outputs start empty; a missing link gives HResult::FromWin32(FileNotFound).
int32_t ReadShellLinkEx(const QString& LinkFile, QString& Target, QString& Arguments, QString& WorkDir,
                        QString& Description, bool& RunAs);
// True when ReadShellLinkEx succeeded.
bool ReadShellLink(const QString& LinkFile, QString& Target, QString& Arguments, QString& WorkDir,
                   QString& Description);

// Operations of ShellItemOperation and ShellFileOperation.
namespace ShellOp {
constexpr int Move = 1;
constexpr int Copy = 2;
constexpr int Delete = 3;
} // namespace ShellOp

// Operation flags; of these only AllowUndo changes what happens: a delete with it goes to the trash.
namespace ShellFlag {
constexpr uint32_t MultiDestFiles = 0x1;
constexpr uint32_t Silent = 0x4;
constexpr uint32_t NoConfirmation = 0x10;
constexpr uint32_t AllowUndo = 0x40;
constexpr uint32_t FilesOnly = 0x80;
constexpr uint32_t NoConfirmMkDir = 0x200;
constexpr uint32_t NoErrorUi = 0x400;
constexpr uint32_t NoConnectedElements = 0x2000;
constexpr uint32_t EarlyFailure = 0x100000;
} // namespace ShellFlag

// One move (Dest is the full new name; a folder is merged into an existing one), copy or delete of
// Source. Returns HResult::Ok or HResult::FromWin32(code).
int32_t ShellItemOperation(const QString& Source, const QString& Dest, int Operation, uint32_t Flags);
int32_t ShellMoveItem(const QString& Source, const QString& Dest, bool Silent);
// With Recycle the folder goes to the trash; when the trash cannot take it, it stays and the failure is
// returned.
int32_t ShellDeleteItem(const QString& Folder, bool Recycle, bool Silent);

// The same operations with the classic result: 0 on success, else the error code.
int ShellFileOperation(const QString& Source, const QString& Dest, const QString& ProgressTitle, int Operation,
                       uint32_t Flags);
int ShellMoveFiles(const QString& Source, const QString& Dest, const QString& ProgressTitle, bool Silent);
int ShellDeleteFiles(const QString& Files, const QString& ProgressTitle, bool Recycle, bool Silent);
