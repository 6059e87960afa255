/*
 * Converts between the argument text of a scheduled task and a TTaskOptions value, and supplies
 * the fixed words, extensions and labels of the actions. On the way in, ParseTaskOptions splits
 * the text, sorts each argument with IsTaskOption and lets ReadTaskOption set the matching field;
 * what that refuses is kept as user text. On the way out, BuildTaskArguments takes the task field
 * apart with TaskFileEntries, then appends the text of BuildTaskOptions and the user options. Both
 * directions rely on the same numbers for Prompt, Priority and End, so a new value or option has
 * to be added to the reader and the writer together.
 */
#include "scheduler/TaskOptions.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"

#include <algorithm>

namespace {

struct TActionInfo
{
    const char* Word;
    const char* Extension;
    const char* Text;
};

// The action's number is the index into the table, unchecked, so the rows must stay in the order
// of TQvAction and a new action needs a row at its own position. The texts are only marked for
// translation here; QvActionText translates them at each call.
const TActionInfo& Info(TQvAction Action)
{
    static const TActionInfo infos[] = {
        {"Backup", ".buj", QV_TR_NOOP("Backup")},
        {"Restore", ".rsj", QV_TR_NOOP("Restore")},
        {"Cleanup", ".cuj", QV_TR_NOOP("Cleanup")},
        {"Schedule", "", QV_TR_NOOP("Alternating schedule")},
        {"Verify", ".vfj", QV_TR_NOOP("Verify")},
        {"Starter", "", QV_TR_NOOP("Start backups")},
        {"Qv-Mail", ".buj", QV_TR_NOOP("Thunderbird mail backup")},
    };
    return infos[static_cast<int>(Action)];
}

const QStringList EndWords = {QStringLiteral("logoff"), QStringLiteral("restart"), QStringLiteral("poweroff"),
                              QStringLiteral("shutdown")};
// Runs parallel to EndWords and gives the value of End: "restart", at position 1, becomes 5.
// "poweroff" and "shutdown" share 4, so a task read with /end:poweroff is written back with
// /end:shutdown.
const int EndIndexes[] = {3, 5, 4, 4};
const QStringList PromptWords = {QStringLiteral("wait"), QStringLiteral("delay"), QStringLiteral("error"),
                                 QStringLiteral("quiet"), QStringLiteral("silent")};
// Runs parallel to PromptWords, whose order is not that of the Prompt numbers: "error" stands at
// position 2 but means 3. PromptNames goes the other way, from number to word, so a renumbering
// has to reach all three lists.
const int PromptIndexes[] = {0, 1, 3, 2, 4};
const char* const PromptNames[] = {"wait", "delay", "quiet", "error", "silent"};

// A value that is no number gives Default.
int NumberOr(const QString& Value, int Default)
{
    bool ok = false;
    const int n = Value.trimmed().toInt(&ok);
    return ok ? n : Default;
}

// Whether an argument is an option rather than a task file: see ParseTaskOptions.
bool IsTaskOption(const QString& Arg)
{
    if (Arg.startsWith(u'-'))
        return true;
    if (!Arg.startsWith(u'/'))
        return false;
    const qsizetype colon = Arg.indexOf(u':');
    // Without a colon the whole rest is searched for a second slash. In "/ini:/home/u/x.ini" the
    // colon is at 4, so only "ini" is searched and the slashes of the value do not count.
    return !Arg.mid(1, colon < 0 ? -1 : colon - 1).contains(u'/');
}

// Reads the option Arg (with its leading character) into Options; false when the page knows neither its word
// nor its value, so that it is kept as a user option.
bool ReadTaskOption(const QString& Arg, TTaskOptions& Options)
{
    QString s = Arg.mid(1);
    // A successful match leaves just the value in s, which the branch then reads. Returning false
    // after that loses nothing, because the caller keeps its own copy of the whole argument.
    if (MatchesOptionValue(s, QStringLiteral("end"))) {
        const qsizetype n = FindOptionValueWord(s, EndWords);
        if (n < 0)
            return false;
        Options.End = EndIndexes[n];
    } else if (MatchesOptionValue(s, QStringLiteral("suspend"))) {
        const qsizetype n = FindOptionValueWord(s, {QStringLiteral("standby"), QStringLiteral("hibernate")});
        if (n < 0)
            return false;
        // The position in the word list is one less than the End value: standby is 0 and becomes
        // 1, hibernate is 1 and becomes 2.
        Options.End = static_cast<int>(n) + 1;
    } else if (MatchesOptionValue(s, QStringLiteral("erractions"))) {
        Options.ErrActions = ReadNextInt64(s, u' ', 0);
    } else if (MatchesOptionValue(s, QStringLiteral("speed"))) {
        const qsizetype n = FindOptionValueWord(s, {QStringLiteral("fast"), QStringLiteral("slow")});
        if (n < 0)
            return false;
        Options.Priority = n == 0 ? 2 : 1;
    } else if (MatchesOptionValue(s, QStringLiteral("ini"))) {
        Options.IniFile = s;
    } else if (MatchesOptionValue(s, QStringLiteral("wait"))) {
        // Text that is no number gives 5, while numbers out of range move to the nearest limit: 0
        // becomes 1 and 250 becomes 99.
        Options.Wait = std::clamp(NumberOr(s, 5), 1, 99);
    } else if (MatchesOptionValue(s, QStringLiteral("logmode"))) {
        // The log list has four entries; a larger number would select none and vanish on the next write.
        Options.LogMode = std::clamp(NumberOr(s, 0), 0, 3);
    } else if (MatchesOptionValue(s, QStringLiteral("prompt"))) {
        const qsizetype n = FindOptionValueWord(s, PromptWords);
        if (n < 0)
            return false;
        Options.Prompt = PromptIndexes[n];
    } else if (MatchesOption(s, QStringLiteral("quiet"))) {
        // The short form of /prompt:quiet, and written back in that long form.
        Options.Prompt = 2;
    } else if (MatchesOption(s, QStringLiteral("hide"))) {
        Options.Hide = true;
    } else if (MatchesOption(s, QStringLiteral("parallel"))) {
        Options.Parallel = true;
    } else if (MatchesOption(s, QStringLiteral("force")) && Options.Action != TQvAction::paQvMail) {
        Options.Action = TQvAction::paBackup;
    } else if (MatchesOption(s, QStringLiteral("clean"))) {
        Options.Action = TQvAction::paCleanup;
    } else if (MatchesOption(s, QStringLiteral("restore"))) {
        Options.Action = TQvAction::paRestore;
    } else if (MatchesOption(s, QStringLiteral("verify"))) {
        Options.Action = TQvAction::paVerify;
    } else if (MatchesOption(s, QStringLiteral("mode"))) {
        // Each action option overwrites the one before it, so the last on the command line
        // decides.
        Options.Action = TQvAction::paSchedule;
    } else if (!MatchesOption(s, QStringLiteral("sched")) && !MatchesOptionValue(s, QStringLiteral("startapp"))) {
        // The two options tested here are recognised but set no field, which keeps them out of the
        // user options. BuildTaskOptions adds /startapp itself for a backup, so keeping it would
        // write it twice.
        return false;
    }
    return true;
}

} // namespace

QString QvActionWord(TQvAction Action)
{
    return QString::fromLatin1(Info(Action).Word);
}

QString QvActionExtension(TQvAction Action)
{
    return QString::fromLatin1(Info(Action).Extension);
}

QString QvActionText(TQvAction Action)
{
    return Tr(Info(Action).Text);
}

QString QvActionTaskLabel(TQvAction Action)
{
    switch (Action) {
    case TQvAction::paSchedule:
        return Tr("Name of alternating schedule:");
    case TQvAction::paStarter:
        return QString();
    case TQvAction::paQvMail:
        return Tr("Thunderbird mail profile:");
    default:
        return SafeFormat(Tr("Tasks (%s):"), QvActionText(Action));
    }
}

QString QvActionUserData(TQvAction Action, const QString& Task)
{
    switch (Action) {
    case TQvAction::paSchedule:
    case TQvAction::paStarter:
    case TQvAction::paQvMail:
        // The word "Qv-Mail" holds a dash of its own, so the first dash in this text is not always
        // the one before the task.
        return QvActionWord(Action) + u'-' + Task;
    default:
        return QvActionWord(Action);
    }
}

bool RunsMainProgram(TQvAction Action)
{
    return Action != TQvAction::paStarter && Action != TQvAction::paQvMail;
}

QString BuildTaskOptions(const TTaskOptions& Options, bool WithIni)
{
    QString s;
    switch (Options.Action) {
    case TQvAction::paRestore:
        s = MakeOption(QStringLiteral("restore"));
        break;
    case TQvAction::paCleanup:
        s = MakeOption(QStringLiteral("clean"));
        break;
    case TQvAction::paVerify:
        s = MakeOption(QStringLiteral("verify"));
        break;
    case TQvAction::paSchedule:
    case TQvAction::paStarter:
        // No action option is written for these two; BuildTaskArguments trims the blank away.
        s = QStringLiteral(" ");
        break;
    case TQvAction::paBackup:
    case TQvAction::paQvMail:
        s = MakeOption(QStringLiteral("force")) +
            MakeStrOption(QStringLiteral("startapp"), QStringLiteral("scheduler"));
        break;
    }
    if (Options.Hide)
        s += MakeOption(QStringLiteral("hide"));
    if (Options.Parallel)
        s += MakeOption(QStringLiteral("parallel"));
    // Keeps the index inside PromptNames whatever number the caller has set.
    const int prompt = std::clamp(Options.Prompt, 0, 4);
    s += MakeStrOption(QStringLiteral("prompt"), QString::fromLatin1(PromptNames[prompt]));
    // Only "delay" (1) and "error" (3) write the waiting time; with another prompt Wait is not
    // stored in the task.
    if (prompt == 1 || prompt == 3)
        s += MakeIntOption(QStringLiteral("wait"), Options.Wait);
    if (Options.ErrActions > 0)
        s += MakeIntOption(QStringLiteral("erractions"), Options.ErrActions);
    if (Options.Priority == 1)
        s += MakeStrOption(QStringLiteral("speed"), QStringLiteral("slow"));
    else if (Options.Priority == 2)
        s += MakeStrOption(QStringLiteral("speed"), QStringLiteral("fast"));
    if (WithIni && !Options.IniFile.isEmpty())
        s += MakeStrOption(QStringLiteral("ini"), Options.IniFile);
    if (Options.LogMode > 0)
        s += MakeIntOption(QStringLiteral("logmode"), Options.LogMode);
    static const char* const ends[][2] = {
        {"suspend", "standby"}, {"suspend", "hibernate"}, {"end", "logoff"}, {"end", "shutdown"}, {"end", "restart"}};
    // End counts from 1 and the table from 0: 4 picks the row for shutdown. 0 and numbers out of
    // range write nothing.
    if (Options.End >= 1 && Options.End <= 5)
        s +=
            MakeStrOption(QString::fromLatin1(ends[Options.End - 1][0]), QString::fromLatin1(ends[Options.End - 1][1]));
    return s;
}

// A field whose option is absent keeps the value the caller passed in. Hide is true by default and
// is only ever set to true here, so it can show a missing /hide only if the caller cleared it
// first.
void ParseTaskOptions(const QString& Args, const QString& TaskDir, TTaskOptions& Options)
{
    QStringList tasks;
    QStringList user;
    for (const QString& arg : SplitCommandLine(Args)) {
        if (arg.isEmpty())
            continue;
        if (!IsTaskOption(arg))
            tasks << TaskFieldEntry(TaskDir, arg);
        else if (!ReadTaskOption(arg, Options))
            // Kept as it was given (a "-" option written with "/"), quoted again where it holds a blank.
            user << JoinCommandLine({u'/' + arg.mid(1)});
    }
    Options.Tasks = tasks.join(u',');
    Options.UserOptions = user.join(u' ');
}

QStringList TaskFileEntries(const QString& Tasks)
{
    QStringList entries;
    QString s = Tasks;
    // Each pass takes one entry off the front of s. Empty entries are dropped, so "a.buj,,b.buj"
    // gives two.
    while (!s.trimmed().isEmpty()) {
        const QString entry = ReadNextQuotedToken(s, u',', u'"').trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

QString TaskFieldEntry(const QString& TaskDir, const QString& File)
{
    return QuoteIfContains(MakeRelativePath(TaskDir, File), QStringLiteral(" ,"));
}

QString BuildTaskArguments(const TTaskOptions& Options, const QString& TaskDir)
{
    const QStringList entries = TaskFileEntries(Options.Tasks);
    QStringList args;
    if (Options.Action == TQvAction::paSchedule) {
        // A schedule is given by name, so it is not made into a path, and entries after the first
        // are ignored.
        if (!entries.isEmpty())
            args << JoinCommandLine({entries.first()});
    } else {
        for (const QString& entry : entries)
            args << JoinCommandLine({MakeAbsolutePath(TaskDir, entry)});
    }
    QString s = args.join(u' ') + u' ' + BuildTaskOptions(Options, true).trimmed();
    if (!Options.UserOptions.trimmed().isEmpty())
        s += u' ' + Options.UserOptions.trimmed();
    // Removes the leading blank that is left when there are no task entries.
    return s.trimmed();
}
