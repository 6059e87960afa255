/*
 * Reads process facts from the files and links under /proc and gives empty values when a read
 * fails. ListProcesses walks the numeric folders there and fills each entry through the same
 * helpers that serve the single-process queries. An installed source replaces that listing only;
 * the other queries still ask the system.
 */
#include "platform/ProcessInfo.h"

#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString ProcPath(qint64 Pid, const char* Entry)
{
    return QStringLiteral("/proc/%1/%2").arg(Pid).arg(QLatin1String(Entry));
}

QByteArray ReadProcFile(qint64 Pid, const char* Entry)
{
    QFile f(ProcPath(Pid, Entry));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString FileNameOf(const QString& Path)
{
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? Path : Path.mid(slash + 1);
}

// The executable that a process's "exe" link in /proc names.
QString ExecutableOfLink(const QString& Link)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(NativePath(Link).constData(), buf, sizeof buf);
    // readlink adds no terminator and cuts a long target silently, so a result that fills the
    // whole buffer may be incomplete and is dropped rather than returned as a wrong path.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf)
        return {};
    QString path = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
    // An executable replaced or removed while it runs is shown with this mark; the process still is that file.
    static const QString deletedMark = QStringLiteral(" (deleted)");
    if (path.endsWith(deletedMark))
        path.chop(deletedMark.size());
    return path;
}

TProcessSource* InstalledSource = nullptr;

} // namespace

TProcessSource* ProcessTable::Install(TProcessSource* Source)
{
    // Handing back the previous source lets nested replacements be undone in reverse order.
    return std::exchange(InstalledSource, Source);
}

namespace ProcessInfo {

QString ImagePath(qint64 Pid)
{
    if (Pid <= 0)
        return {};
    return ExecutableOfLink(ProcPath(Pid, "exe"));
}

QString OwnImagePath()
{
    return ExecutableOfLink(QStringLiteral("/proc/self/exe"));
}

QList<TProcessEntry> ListProcesses()
{
    if (InstalledSource != nullptr)
        return InstalledSource->Processes();
    QList<TProcessEntry> result;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        // Folders of /proc that are not processes, such as sys or bus, fail to parse as a number.
        if (!ok || pid <= 0)
            continue;
        const QByteArray comm = ReadProcFile(pid, "comm");
        if (comm.isEmpty())
            continue; // ended meanwhile
        TProcessEntry entry;
        entry.Pid = pid;
        entry.Name = QString::fromUtf8(comm).chopped(comm.endsWith('\n') ? 1 : 0);
        entry.ExeName = FileNameOf(ImagePath(pid));
        if (entry.ExeName.isEmpty()) {
            const QByteArray cmdline = ReadProcFile(pid, "cmdline");
            // Zero bytes separate the arguments, so the text before the first one is the program
            // as it was called.
            const qsizetype end = cmdline.indexOf('\0');
            entry.ExeName = FileNameOf(QFile::decodeName(end < 0 ? cmdline : cmdline.left(end)));
        }
        result.append(entry);
    }
    return result;
}

QString UserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pwd{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small. From 16384 bytes, six doublings reach 1048576, where
    // growth stops; an entry that still does not fit leaves found null and the name empty.
    while (getpwuid_r(geteuid(), &pwd, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    return found ? QString::fromUtf8(found->pw_name) : QString();
}

QString HostName()
{
    char buf[HOST_NAME_MAX + 1] = {};
    // The last byte is withheld from the call and stays zero, so the text is terminated even at
    // full length.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QString::fromUtf8(buf);
}

QString ProcessName(qint64 Pid)
{
    return QString::fromLocal8Bit(ReadProcFile(Pid, "comm")).trimmed();
}

int Terminate(qint64 Pid)
{
    // 0 and negative ids would signal whole process groups.
    if (Pid <= 0)
        return WinError::InvalidParameter;
    // Success means that the signal was sent; the process may still be running, since it can
    // handle or ignore SIGTERM.
    if (kill(static_cast<pid_t>(Pid), SIGTERM) == 0)
        return WinError::Success;
    return errno == ESRCH ? WinError::InvalidParameter : WinErrorFromErrno(errno);
}

} // namespace ProcessInfo
