// A stand-in for the main backup program, started by tests as a child process (fake_quorvane). It notes
// what it was given in a record file and ends the way the test asks, all set by environment variables:
//   QV_FAKE_RECORD    path of the record file (none is written when unset); "%t" in it stands for the name of
//                     the job or task file without folder, so that processes of a parallel run keep apart
//   QV_FAKE_EXIT      exit code (default 0); a line "FakeExit=N" in the job or task file gives N instead
//   QV_FAKE_SLEEP_MS  how long it runs before it ends, in milliseconds (default 0)
//   QV_FAKE_SIGNAL    a signal number: it kills itself with that signal instead of exiting
//   QV_FAKE_TIMES     path of a file where it notes when it started and when it ended, as lines "start N" and
//                     "end N" with N in nanoseconds of the system's monotonic clock; "%t" as in QV_FAKE_RECORD
//   QV_FAKE_MEET      a number N: after its start it runs on until N such time files were begun in the folder
//                     of its own (at most 30 s), so that processes meant to run side by side do, however slowly
//                     the machine starts them
//   QV_FAKE_GATE      path of a file: after its start it runs on until the file exists (at most 30 s), so that a
//                     test acts while it runs, however slowly the machine gets there
//   QV_FAKE_LOG       when set, it appends to the log that the main program writes for its job a few lines
//                     of its run (UTF-8): the log the programs look for (GetTaskLogFile; for a restore job, with
//                     "/restore", the LogName of its [Restore] section), relative names in the folder of "/logdir:",
//                     else of ProtDir in the main program's "Quorvane.ini", else its settings folder (from the
//                     registry, as the programs find it)
//   QV_FAKE_COPY      when set, it makes the copies that the job asks for (tests/fakes/StandInCopy.h) before it
//                     ends, notes each in the job's log and ends with their outcome unless an exit code is given;
//                     with "/edit", where the main program would open the task for editing, it copies nothing and
//                     notes that in the log
// The record is UTF-8 text: "[args]", one argument per line, then "[job]" and the text of the job or task
// file (the first argument that is not an option), decoded by its byte order mark (UTF-8 without one).

#include "foundation/Language.h"
#include "foundation/PathUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "platform/MemIniFile.h"
#include "tests/fakes/StandInCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <thread>

namespace {

// The main program's options are "/" and a word with an optional ":" and value ("/hide",
// "/ini:/home/a/b.cfg"); anything else, an absolute path included, names the job or task file.
bool IsOption(const QString& Arg)
{
    static const QRegularExpression option(QStringLiteral("^/[A-Za-z0-9]+(:|$)"));
    return option.match(Arg).hasMatch();
}

QString ReadJobText(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QStringDecoder decoder(QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8));
    return decoder.decode(data);
}

// The first argument that is not an option.
QString JobFile(const QStringList& Args)
{
    for (const QString& arg : Args)
        if (!IsOption(arg))
            return arg;
    return QString();
}

// Path with "%t" standing for the name of the job or task file without folder.
QString ForJob(QString Path, const QString& Job)
{
    return Path.replace(QStringLiteral("%t"), Job.mid(Job.lastIndexOf(u'/') + 1));
}

void WriteRecord(const QString& RecordPath, const QStringList& Args)
{
    QString text = QStringLiteral("[args]\n");
    for (const QString& arg : Args)
        text += arg + u'\n';
    const QString job = JobFile(Args);
    text += QStringLiteral("[job]\n") + (job.isEmpty() ? QString() : ReadJobText(job));
    QFile record(ForJob(RecordPath, job));
    if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        record.write(text.toUtf8());
}

void NoteTime(const QString& TimesPath, const char* What, QIODevice::OpenMode Mode)
{
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    QFile times(TimesPath);
    if (times.open(QIODevice::WriteOnly | Mode))
        times.write(QByteArray(What) + ' ' + QByteArray::number(static_cast<qint64>(now.count())) + '\n');
}

// Waits until Done holds, or 30 s have gone by.
void WaitUntil(const std::function<bool()>& Done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The number of time files begun that match TimesPattern ("%t" for any task).
qsizetype TimeFiles(const QString& TimesPattern)
{
    const QFileInfo pattern(TimesPattern);
    const QStringList filter{pattern.fileName().replace(QStringLiteral("%t"), QStringLiteral("*"))};
    return pattern.dir().entryList(filter, QDir::Files).size();
}

// The log that the main program writes for the restore job Job: the LogName of its [Restore] section, with the
// job's name for "%taskname%", in the log folder unless it is absolute.
QString RestoreLogFile(const QString& Job)
{
    const TMemIniFile job(Job);
    QString logName = job.ReadString(QStringLiteral("Restore"), QStringLiteral("LogName"), QString());
    if (logName.isEmpty())
        return QString();
    logName.replace(QStringLiteral("%taskname%"), DelExtension(QFileInfo(Job).fileName()), Qt::CaseInsensitive);
    logName = ReplaceTaskPlaceholders(logName,
                                      job.ReadString(QStringLiteral("Restore"), QStringLiteral("DestDir"), QString()));
    return IsAbsolutePath(logName) ? logName : GetLogDir() + logName;
}

// Appends a run's lines to the log that the main program writes for Job (a restore job with Restore), which ends
// with ExitCode: Lines, those of the copies it made or of what it did instead, or a line that it copied nothing.
void WriteJobLog(const QString& Job, const QStringList& Args, bool Restore, int ExitCode, const QStringList& Lines)
{
    TQvGlobals& globals = QvGlobals();
    globals.SettingsDir = GetSettingsDirFromRegistry(QString::fromLatin1(DefaultIniPath));
    const QString mainIni = globals.SettingsDir + QStringLiteral("Quorvane.ini");
    if (QFileInfo::exists(mainIni))
        globals.Settings.Directories.LogDir =
            TMemIniFile(mainIni).ReadString(QStringLiteral("Config"), QStringLiteral("ProtDir"), QString());
    const QString logDirOption = QStringLiteral("/logdir:");
    for (const QString& arg : Args) {
        if (arg.startsWith(logDirOption, Qt::CaseInsensitive))
            globals.Settings.Directories.LogDir = arg.mid(logDirOption.size());
    }
    const QString logName = Restore ? RestoreLogFile(Job) : GetTaskLogFile(Job);
    if (logName.isEmpty() || !QDir::isAbsolutePath(logName))
        return;
    QDir().mkpath(QFileInfo(logName).absolutePath());
    QFile log(logName);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString text = QStringLiteral("Quorvane - ") +
                   QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                   QStringLiteral(" - ") + QFileInfo(Job).fileName() + u'\n';
    if (Lines.isEmpty())
        text += QStringLiteral("==> Stand-in of the main backup program: nothing was copied\n");
    else
        text += QStringLiteral("==> Stand-in of the main backup program\n") + Lines.join(u'\n') + u'\n';
    if (ExitCode != 0)
        text += QStringLiteral("  *** Ended with exit code ") + QString::number(ExitCode) + u'\n';
    log.write((text + u'\n').toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));
    const QString recordPath = qEnvironmentVariable("QV_FAKE_RECORD");
    if (!recordPath.isEmpty())
        WriteRecord(recordPath, args);
    const QString timesPattern = qEnvironmentVariable("QV_FAKE_TIMES");
    const QString timesPath = ForJob(timesPattern, JobFile(args));
    if (!timesPath.isEmpty())
        NoteTime(timesPath, "start", QIODevice::Truncate);
    if (const int meet = qEnvironmentVariableIntValue("QV_FAKE_MEET"); meet > 0 && !timesPattern.isEmpty())
        WaitUntil([&] { return TimeFiles(timesPattern) >= meet; });
    if (const QString gate = qEnvironmentVariable("QV_FAKE_GATE"); !gate.isEmpty())
        WaitUntil([&] { return QFileInfo::exists(gate); });

    const int sleepMs = qEnvironmentVariableIntValue("QV_FAKE_SLEEP_MS");
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    if (!timesPath.isEmpty())
        NoteTime(timesPath, "end", QIODevice::Append);

    const int signal = qEnvironmentVariableIntValue("QV_FAKE_SIGNAL");
    if (signal > 0) {
        // A fatal signal must end the process here, whatever the parent left blocked or handled, and
        // without a core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        std::raise(signal);
    }
    const QString job = JobFile(args);
    static const QRegularExpression exitLine(QStringLiteral("^FakeExit=(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = exitLine.match(job.isEmpty() ? QString() : ReadJobText(job));
    int exitCode = match.hasMatch() ? match.captured(1).toInt() : qEnvironmentVariableIntValue("QV_FAKE_EXIT");
    const bool restore = args.contains(QStringLiteral("/restore"), Qt::CaseInsensitive);
    QStringList lines;
    if (args.contains(QStringLiteral("/edit"), Qt::CaseInsensitive)) {
        lines << QStringLiteral("  The main program would now open the task for editing: nothing was copied");
    } else if (!job.isEmpty() && qEnvironmentVariableIsSet("QV_FAKE_COPY")) {
        const TStandInCopy copy = RunStandInCopy(job, restore);
        lines = copy.Lines;
        if (exitCode == 0)
            exitCode = copy.ExitCode;
    }
    if (!job.isEmpty() && qEnvironmentVariableIsSet("QV_FAKE_LOG"))
        WriteJobLog(job, args, restore, exitCode, lines);
    return exitCode;
}
