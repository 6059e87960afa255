#pragma once

// Small, fail-soft system helpers: user and computer names, well-known folders, version information of
// the suite's programs, processes, suspend, the application windows on the desktop and the alternate data
// streams of files. No routine raises; a failure gives an empty text, false or an error code.

#include "platform/AppWindows.h"
#include "platform/Power.h"

#include <QList>
#include <QString>

// Version information of an executable.
struct TFileVersionInfo
{
    QString Company;
    QString Description;
    QString Version;
    QString InternalName;
    QString Copyright;
    QString Comments;
};

// --- Names and folders ---

// The name of the account the program runs under.
QString GetCurrentUserName();
// The user's name in the form Format of a directory service. Linux accounts belong to no domain: always
// false, and Name stays as it is.
bool GetExtendedUserName(int Format, QString& Name);
// The user as DOMAIN\user where the account has a domain; here always the plain user name.
QString GetAccountName();
QString GetLocalComputerName();
// The Windows folder does not exist here: always an empty text, so that nothing is ever placed in a
// system folder in its stead.
QString GetWindowsDir();
// The folder of data shared by all users: the first absolute folder of $XDG_DATA_DIRS, else "/usr/share"
// (the default of that variable).
QString GetAllUsersProfileDir();
// The XDG public-share folder ("Public" in the home folder unless the user directories say otherwise);
// empty when there is none.
QString GetPublicDir();
// The temporary folder ($TMPDIR, else /tmp) with a trailing "/".
QString GetTempFolder();

// --- Version information ---

// Executables carry no version resource here. The suite's own programs have theirs compiled in and
// register it at start-up under their executable's path; the information of any other file is unknown.
void SetOwnVersionInfo(const QString& ExePath, const TFileVersionInfo& Info);
// Info := the registered information of FileName (the same file under any path that leads to it), each
// field right-trimmed, and true; otherwise Info is cleared and the result is false.
bool ReadFileVersionInfo(const QString& FileName, TFileVersionInfo& Info);
// The Version of FileName without its last dot-separated part ("6.3.1.20" gives "6.3.1"; a version without
// a dot stays whole); Default when the file has no version information or an empty Version.
QString GetFileVersionShort(const QString& FileName, const QString& Default);

// --- Processes ---

// The full path of the process's executable; empty when it cannot be read.
QString GetProcessImageName(qint64 ProcessId);
// True when a process runs whose executable's file name (with FullPath: its full path) equals ExeName,
// ignoring case. Linux programs have no ".exe": a name ending in ".exe" also matches without it and with
// "-bin" in its place (the binary behind a start script), so "Thunderbird.exe" finds "thunderbird" and
// "thunderbird-bin". The kernel's process name is compared too where it is not cut
// (shorter than 15 characters), which finds scripts by their own name. An empty ExeName matches nothing.
bool IsProcessRunning(const QString& ExeName, bool FullPath);

// --- Power ---

// Suspends the computer (Hibernate: to disk) through the power layer. Force and DisableWakeEvents have no
// counterpart there and are ignored: the system's policy and its wake sources decide. Result, when given,
// receives the error code and the system's text of a refusal.
bool SuspendSystem(bool Hibernate, bool Force, bool DisableWakeEvents, TPowerResult* Result = nullptr);
// The programs never hold a shutdown block here (logind inhibitors are not taken), so there is nothing to
// release: always true.
bool DestroyShutdownBlockReason(quintptr Wnd);

// --- Application windows (X11 only; see platform/AppWindows.h) ---

bool IsAppWindow(TWindowHandle Wnd);
// Fills List with the titles, window ids and processes of the application windows; false with an empty
// list where no X display is reachable.
bool GetAppWindowList(QList<TAppWindow>& List);

// --- Alternate data streams (extended attributes of the "user." name space, see platform/DataStreams.h) ---

struct TStreamSearchRec
{
    qintptr Handle = -1; // search handle, -1 when invalid
    qint64 StreamSize = 0;
    QString StreamName; // ":name:$DATA"
};

// Starts listing the streams of FileName: 0 with the first stream in Rec and a handle to pass on; 38 (end
// of the list, Handle -1) when the file has none; else the error code (2, 3, 5, ...) with Handle -1. The
// streams are read once here; the handle is released by FindCloseDataStream.
int FindFirstDataStream(const QString& FileName, TStreamSearchRec& Rec);
// The next stream: 0 with it in Rec, 38 after the last one, 6 for a handle that is not open.
int FindNextDataStream(TStreamSearchRec& Rec);
// Releases the search handle of Rec and sets it to -1; false when it was not open.
bool FindCloseDataStream(TStreamSearchRec& Rec);
