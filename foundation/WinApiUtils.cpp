/*
 * Offers system queries that report failure through their results, most of them handed on to the
 * platform layer. Two parts keep state for the whole process, each in a table with its own lock.
 * Version information is found only after SetOwnVersionInfo has registered it, under a key made
 * from the file's path. A stream search starts with FindFirstDataStream, which stores the complete
 * list under a new handle; FindNextDataStream steps through that list and FindCloseDataStream
 * drops it.
 */
#include "foundation/WinApiUtils.h"

#include "platform/DataStreams.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessInfo.h"
#include "platform/WinErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// --- Registered version information ---

QString VersionKey(const QString& FileName)
{
    const QFileInfo fi(FileName);
    // Resolves symbolic links, so that registering and looking up meet at one key whatever path
    // was used. It is empty for a file that doesn't exist, which then gets its cleaned absolute
    // path as the key.
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

struct TVersionRegistry
{
    QMutex Lock;
    QHash<QString, TFileVersionInfo> Infos;
};

TVersionRegistry& VersionRegistry()
{
    static TVersionRegistry registry;
    return registry;
}

QString TrimRight(const QString& S)
{
    qsizetype n = S.size();
    // Cuts control characters as well as spaces, including line ends and null characters.
    while (n > 0 && S.at(n - 1).unicode() <= ' ')
        --n;
    return S.left(n);
}

// --- Stream searches ---

struct TStreamSearch
{
    QList<TDataStreamInfo> Streams;
    // Index of the stream the next FindNextDataStream call returns.
    qsizetype Next = 0;
};

struct TStreamSearches
{
    QMutex Lock;
    QHash<qintptr, TStreamSearch> Open;
    // Only counts up, so a closed handle is not given out again for another search. The first
    // handle is 1, which keeps -1 free to mean invalid.
    qintptr LastHandle = 0;
};

TStreamSearches& StreamSearches()
{
    static TStreamSearches searches;
    return searches;
}

void FillStream(TStreamSearchRec& Rec, const TDataStreamInfo& Stream)
{
    // A stream named "note" is reported as ":note:$DATA".
    Rec.StreamName = QLatin1Char(':') + Stream.Name + QLatin1String(":$DATA");
    Rec.StreamSize = Stream.Size;
}

} // namespace

// --- Names and folders ---

QString GetCurrentUserName()
{
    return ProcessInfo::UserName();
}

bool GetExtendedUserName(int, QString&)
{
    return false;
}

QString GetAccountName()
{
    return GetCurrentUserName();
}

QString GetLocalComputerName()
{
    return ProcessInfo::HostName();
}

QString GetWindowsDir()
{
    return QString();
}

QString GetAllUsersProfileDir()
{
    // Relative entries are invalid in this variable and are skipped.
    const QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs)
        if (QDir::isAbsolutePath(dir))
            return QDir::cleanPath(dir);
    return QStringLiteral("/usr/share");
}

QString GetPublicDir()
{
    return SpecialFolderPath(Csidl::CommonDocuments);
}

QString GetTempFolder()
{
    QString dir = QDir::tempPath();
    // Qt gives no folder when TMPDIR names a missing one; that folder is still the one meant, and writing
    // into it then fails visibly instead of landing in the root folder.
    if (dir.isEmpty())
        dir = QDir::cleanPath(qEnvironmentVariable("TMPDIR"));
    // The root folder already ends in "/" and must not get a second one.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// --- Version information ---

void SetOwnVersionInfo(const QString& ExePath, const TFileVersionInfo& Info)
{
    TVersionRegistry& registry = VersionRegistry();
    QMutexLocker locker(&registry.Lock);
    registry.Infos.insert(VersionKey(ExePath), Info);
}

bool ReadFileVersionInfo(const QString& FileName, TFileVersionInfo& Info)
{
    // Cleared before anything can fail, so that no return with false leaves values of an earlier
    // call behind.
    Info = TFileVersionInfo();
    if (FileName.isEmpty())
        return false;
    TFileVersionInfo found;
    {
        TVersionRegistry& registry = VersionRegistry();
        QMutexLocker locker(&registry.Lock);
        const auto it = registry.Infos.constFind(VersionKey(FileName));
        if (it == registry.Infos.cend())
            return false;
        // Copied out under the lock, since another thread may replace the entry once it is
        // released; the trimming then works on the copy.
        found = it.value();
    }
    Info.Company = TrimRight(found.Company);
    Info.Description = TrimRight(found.Description);
    Info.Version = TrimRight(found.Version);
    Info.InternalName = TrimRight(found.InternalName);
    Info.Copyright = TrimRight(found.Copyright);
    Info.Comments = TrimRight(found.Comments);
    return true;
}

QString GetFileVersionShort(const QString& FileName, const QString& Default)
{
    TFileVersionInfo info;
    if (!ReadFileVersionInfo(FileName, info) || info.Version.isEmpty())
        return Default;
    const qsizetype dot = info.Version.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? info.Version : info.Version.left(dot);
}

// --- Processes ---

QString GetProcessImageName(qint64 ProcessId)
{
    return ProcessInfo::ImagePath(ProcessId);
}

bool IsProcessRunning(const QString& ExeName, bool FullPath)
{
    if (ExeName.isEmpty())
        return false;
    QStringList wanted{ExeName};
    // The length test keeps a bare ".exe" from adding an empty name and a plain "-bin" to the
    // list. The variants apply to full paths too: "/opt/app/app.exe" also finds "/opt/app/app".
    if (ExeName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && ExeName.size() > 4) {
        wanted.append(ExeName.chopped(4));
        // Programs shipped with a start script run their binary as "name-bin".
        wanted.append(ExeName.chopped(4) + QLatin1String("-bin"));
    }
    const auto matches = [&wanted](const QString& Name) {
        // An empty name stands for a process whose executable could not be read, and it matches
        // nothing.
        if (Name.isEmpty())
            return false;
        for (const QString& w : wanted)
            if (Name.compare(w, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    const QList<TProcessEntry> processes = ProcessInfo::ListProcesses();
    for (const TProcessEntry& p : processes) {
        if (FullPath) {
            // The path is looked up process by process, and the search ends at the first match.
            if (matches(ProcessInfo::ImagePath(p.Pid)))
                return true;
        } else if (matches(p.ExeName) || (p.Name.size() < ProcessInfo::MaxCommLength && matches(p.Name))) {
            // A name that reaches the limit may have been cut, and comparing it could take one
            // program for another with the same beginning.
            return true;
        }
    }
    return false;
}

// --- Power ---

bool SuspendSystem(bool Hibernate, bool, bool, TPowerResult* Result)
{
    const TPowerResult r = RequestPowerAction(Hibernate ? TPowerAction::Hibernate : TPowerAction::Suspend);
    // Filled on success as well as on failure, so the caller can read it either way.
    if (Result)
        *Result = r;
    return r.Error == WinError::Success;
}

bool DestroyShutdownBlockReason(quintptr)
{
    return true;
}

// --- Application windows ---

bool IsAppWindow(TWindowHandle Wnd)
{
    return AppWindows::IsAppWindow(Wnd);
}

bool GetAppWindowList(QList<TAppWindow>& List)
{
    return AppWindows::List(List);
}

// --- Alternate data streams ---

int FindFirstDataStream(const QString& FileName, TStreamSearchRec& Rec)
{
    // Reset first, so that every error return leaves an invalid handle. A record whose search is
    // still open must be closed before it is reused here, because its handle is overwritten.
    Rec.Handle = -1;
    Rec.StreamSize = 0;
    Rec.StreamName.clear();
    TStreamSearch search;
    // Read before the lock is taken, so slow file access doesn't hold up searches in other
    // threads.
    const int error = ReadDataStreams(FileName, search.Streams);
    if (error != WinError::Success)
        return error;
    if (search.Streams.isEmpty())
        return WinError::HandleEof;
    FillStream(Rec, search.Streams.first());
    // The first stream is already in Rec. Of three streams, two FindNextDataStream calls return
    // indexes 1 and 2, and the third call reports the end.
    search.Next = 1;

    TStreamSearches& searches = StreamSearches();
    QMutexLocker locker(&searches.Lock);
    Rec.Handle = ++searches.LastHandle;
    searches.Open.insert(Rec.Handle, std::move(search));
    return WinError::Success;
}

int FindNextDataStream(TStreamSearchRec& Rec)
{
    TStreamSearches& searches = StreamSearches();
    // Held until Rec is filled: an insertion or removal by another thread could otherwise
    // invalidate the iterator in use.
    QMutexLocker locker(&searches.Lock);
    const auto it = searches.Open.find(Rec.Handle);
    if (it == searches.Open.end())
        return WinError::InvalidHandle;
    // Reaching the end doesn't close the search: further calls give the same code, and the list
    // stays in memory until FindCloseDataStream.
    if (it->Next >= it->Streams.size())
        return WinError::HandleEof;
    FillStream(Rec, it->Streams.at(it->Next++));
    return WinError::Success;
}

bool FindCloseDataStream(TStreamSearchRec& Rec)
{
    TStreamSearches& searches = StreamSearches();
    QMutexLocker locker(&searches.Lock);
    // Closing twice does no harm, as the second call looks for -1, which is never in the table,
    // and returns false.
    const bool wasOpen = searches.Open.remove(Rec.Handle);
    Rec.Handle = -1;
    return wasOpen;
}
