#include "platform/DesktopEntry.h"

#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString EntryGroup = QStringLiteral("[Desktop Entry]");
const QString RunAsKey = QStringLiteral("X-Quorvane-RunAs");
const QString DesktopSuffix = QStringLiteral(".desktop");

bool IsBlank(QChar C)
{
    return C == u' ' || C == u'\t';
}

// One argument of an Exec value: quoted when it holds a reserved character, with " ` $ \ escaped inside
// the quotes, and every "%" doubled so that it is not taken for a field code.
QString QuoteExecArgument(const QString& Arg)
{
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    bool needsQuotes = Arg.isEmpty();
    for (QChar c : Arg)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    if (needsQuotes)
        out += u'"';
    for (QChar c : Arg) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        out += c;
        if (c == u'%')
            out += u'%';
    }
    if (needsQuotes)
        out += u'"';
    return out;
}

// The escapes of a string value: backslash, line breaks and tabs, and a leading blank (which readers
// would otherwise strip).
QString EscapeValue(const QString& Value)
{
    QString out;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Undoes EscapeValue. An unknown escape stays as it is, since the Exec key's own quoting uses backslashes
// that this level must pass on.
QString UnescapeValue(const QString& Value)
{
    QString out;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != u'\\' || i + 1 >= Value.size()) {
            out += c;
            continue;
        }
        const QChar next = Value[i + 1];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else {
            out += c;
            out += next;
        }
        ++i;
    }
    return out;
}

// Removes the field codes of one unquoted Exec argument: "%%" is a percent sign; other codes expand to
// nothing, as there are no files to pass.
QString ExpandFieldCodes(const QString& Arg)
{
    QString out;
    for (qsizetype i = 0; i < Arg.size(); ++i) {
        if (Arg[i] != u'%' || i + 1 >= Arg.size()) {
            out += Arg[i];
            continue;
        }
        if (Arg[i + 1] == u'%')
            out += u'%';
        ++i;
    }
    return out;
}

// Splits an Exec value (string escapes already undone) into its arguments.
QStringList SplitExec(const QString& S)
{
    QStringList result;
    qsizetype i = 0;
    const qsizetype n = S.size();
    while (true) {
        while (i < n && IsBlank(S[i]))
            ++i;
        if (i >= n)
            break;
        QString arg;
        while (i < n && !IsBlank(S[i])) {
            if (S[i] != u'"') {
                arg += S[i++];
                continue;
            }
            for (++i; i < n && S[i] != u'"'; ++i) {
                if (S[i] == u'\\' && i + 1 < n)
                    ++i;
                arg += S[i];
            }
            ++i; // the closing quote
        }
        // An argument made only of field codes disappears with them; a quoted empty one stays.
        const QString expanded = ExpandFieldCodes(arg);
        if (!expanded.isEmpty() || arg.isEmpty())
            result << expanded;
    }
    return result;
}

bool IsImageFile(const QString& FileName)
{
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    return suffix == u"png" || suffix == u"svg" || suffix == u"svgz" || suffix == u"xpm";
}

// Writes Data to FileName through a temporary file in the same folder and a rename, so an existing file
// is replaced only by a complete new one.
int WriteFileAtomically(const QString& FileName, const QByteArray& Data, mode_t Mode)
{
    const QFileInfo info(FileName);
    QByteArray temp =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return LastWinError();
    int error = 0;
    for (qsizetype done = 0; done < Data.size() && error == 0;) {
        const ssize_t n = ::write(fd, Data.constData() + done, static_cast<size_t>(Data.size() - done));
        if (n >= 0)
            done += n;
        else if (errno != EINTR)
            error = LastWinError();
    }
    if (error == 0 && (::fchmod(fd, Mode) != 0 || ::fsync(fd) != 0))
        error = LastWinError();
    if (::close(fd) != 0 && error == 0)
        error = LastWinError();
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(FileName).constData()) != 0)
        error = LastWinError();
    if (error != 0)
        ::unlink(temp.constData());
    return error;
}

} // namespace

QString DesktopEntryFileName(const QString& LinkFile)
{
    if (LinkFile.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
        return LinkFile.chopped(4) + DesktopSuffix;
    if (LinkFile.endsWith(DesktopSuffix))
        return LinkFile;
    return LinkFile + DesktopSuffix;
}

int WriteDesktopEntry(const QString& LinkFile, const TShellLinkData& Link)
{
    if (Link.Target.isEmpty())
        return WinError::InvalidParameter;
    const QString fileName = DesktopEntryFileName(LinkFile);
    const QString name = QFileInfo(fileName).fileName().chopped(DesktopSuffix.size());

    QStringList exec{QuoteExecArgument(Link.Target)};
    for (const QString& arg : Link.Arguments)
        exec << QuoteExecArgument(arg);

    QStringList lines{EntryGroup, QStringLiteral("Type=Application"), QStringLiteral("Name=") + EscapeValue(name),
                      QStringLiteral("Exec=") + EscapeValue(exec.join(u' '))};
    if (!Link.WorkDir.isEmpty())
        lines << QStringLiteral("Path=") + EscapeValue(Link.WorkDir);
    if (!Link.IconFile.isEmpty()) {
        const QString icon = IsImageFile(Link.IconFile) ? Link.IconFile : QFileInfo(Link.IconFile).completeBaseName();
        lines << QStringLiteral("Icon=") + EscapeValue(icon);
    }
    if (!Link.Description.isEmpty())
        lines << QStringLiteral("Comment=") + EscapeValue(Link.Description);
    if (Link.RunAs)
        lines << RunAsKey + QStringLiteral("=true");

    // A missing folder (an autostart folder that was never used) is made; when that fails, the write
    // below reports why.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return WriteFileAtomically(fileName, (lines.join(u'\n') + u'\n').toUtf8(), 0755);
}

int ReadDesktopEntry(const QString& LinkFile, TShellLinkData& Link)
{
    Link = TShellLinkData();
    // Only a regular file is read: a FIFO in its place would keep the reader waiting.
    QByteArray bytes;
    if (const int error = ReadRegularFile(DesktopEntryFileName(LinkFile), bytes); error != WinError::Success)
        return error;
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');

    bool inEntry = false;
    bool hasExec = false;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            inEntry = line.trimmed() == EntryGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || line.startsWith(u'#') || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString raw = line.mid(eq + 1);
        while (!raw.isEmpty() && IsBlank(raw.front()))
            raw.remove(0, 1);
        const QString value = UnescapeValue(raw);
        if (key == u"Exec") {
            QStringList args = SplitExec(value);
            if (!args.isEmpty())
                Link.Target = args.takeFirst();
            Link.Arguments = args;
            hasExec = true;
        } else if (key == u"Path") {
            Link.WorkDir = value;
        } else if (key == u"Comment") {
            Link.Description = value;
        } else if (key == u"Icon") {
            Link.IconFile = value;
        } else if (key == RunAsKey) {
            Link.RunAs = value.trimmed() == u"true";
        }
    }
    if (!hasExec) {
        Link = TShellLinkData();
        return WinError::InvalidData;
    }
    return WinError::Success;
}
