/*
 * Turns the starter's command line into a TStarterOptions and back into text. Both parse functions
 * end in ParseStarterArguments, which splits the arguments into group names and options and hands
 * the options to ApplyOption one by one, in their order. BuildStarterOptions writes a fixed order
 * of its own, so a line that is read and built again keeps its meaning but not always its wording.
 */
#include "scheduler/StarterOptions.h"

#include "foundation/CommandLine.h"
#include "foundation/QvIntegration.h"
#include "foundation/StringUtils.h"

namespace {

// The words after "/end:" and what they select, in the order they are tested; "lockdown" is "shutdown" with the
// screen locked during the run.
const QStringList EndWords = {QStringLiteral("shutdown"), QStringLiteral("lockdown"), QStringLiteral("logoff"),
                              QStringLiteral("restart"), QStringLiteral("poweroff")};
// Parallel to EndWords: the index found there is used here, so both lists must change together.
constexpr TStarterEnd EndModes[] = {TStarterEnd::Shutdown, TStarterEnd::Shutdown, TStarterEnd::LogOff,
                                    TStarterEnd::Restart, TStarterEnd::PowerOff};
// Index of "lockdown" in EndWords; it has to follow that word if the list is reordered.
constexpr qsizetype LockdownWord = 1;
const QStringList SuspendWords = {QStringLiteral("standby"), QStringLiteral("hibernate")};

// Arg is the whole argument, with its leading "/" or "-".
void ApplyOption(const QString& Arg, TStarterOptions& O)
{
    // The matching calls work on this copy, and the branches with a value read it from w
    // afterwards. Arg stays whole, because Other and IgnoredOptions keep an option as it was
    // written.
    QString w = Arg.mid(1);
    // Has to stay ahead of logmode, or "/l:de" would be taken as a short form of that.
    if (MatchesOptionValue(w, QStringLiteral("lang"))) {
        O.Other << Arg;
    } else if (MatchesOption(w, QStringLiteral("force"))) {
        O.Force = true;
    } else if (MatchesOption(w, QStringLiteral("term"))) {
        O.Term = true;
    } else if (MatchesOptionValue(w, QStringLiteral("logmode"))) {
        O.LogModeGiven = true;
        O.WriteLog = ReadNextInt64(w, u' ', 1) != 0;
    } else if (MatchesOption(w, QStringLiteral("prompt"))) {
        O.Prompt = true;
    } else if (MatchesOption(w, QStringLiteral("lockscreen"))) {
        O.LockScreen = true;
    } else if (MatchesOption(w, QStringLiteral("dark"))) {
        O.Dark = true;
    } else if (MatchesOptionValue(w, QStringLiteral("end"))) {
        const qsizetype n = FindOptionValueWord(w, EndWords);
        // Returning here keeps -1 from being used as an index into EndModes.
        if (n < 0) {
            O.IgnoredOptions << Arg;
            return;
        }
        O.End = EndModes[n];
        if (n == LockdownWord)
            O.LockScreen = true;
    } else if (MatchesOptionValue(w, QStringLiteral("suspend"))) {
        const qsizetype n = FindOptionValueWord(w, SuspendWords);
        if (n < 0)
            O.IgnoredOptions << Arg;
        else
            O.Suspend = n == 0 ? TStarterSuspend::Standby : TStarterSuspend::Hibernate;
    } else if (MatchesOptionValue(w, QStringLiteral("ini"))) {
        O.IniPath = w;
    } else if (MatchesOptionValue(w, QStringLiteral("erractions"))) {
        O.ErrActions = ReadNextInt64(w, u' ', 0);
    } else {
        O.Other << Arg;
    }
}

} // namespace

const QStringList& StarterOptionKeywords()
{
    // A keyword needs an entry here as well as a branch in ApplyOption: without the entry, "/word"
    // is taken for a group name and never gets there.
    static const QStringList keywords = {
        QStringLiteral("lang"),    QStringLiteral("force"),      QStringLiteral("term"),
        QStringLiteral("logmode"), QStringLiteral("prompt"),     QStringLiteral("lockscreen"),
        QStringLiteral("dark"),    QStringLiteral("end"),        QStringLiteral("suspend"),
        QStringLiteral("ini"),     QStringLiteral("erractions"), QStringLiteral("portable")};
    return keywords;
}

TStarterOptions ParseStarterArguments(const QStringList& Args)
{
    TStarterOptions options;
    for (const QString& arg : Args) {
        if (arg.isEmpty())
            continue;
        if (IsOptionArgument(arg, StarterOptionKeywords()))
            ApplyOption(arg, options);
        else
            options.Groups << arg;
    }
    return options;
}

TStarterOptions ParseStarterOptions(const QString& CommandLine)
{
    return ParseStarterArguments(SplitCommandLine(CommandLine));
}

QString BuildStarterOptions(const TStarterOptions& Options)
{
    QString s;
    for (const QString& group : Options.Groups)
        s += JoinCommandLine({group}) + u' ';
    // Written whatever Options.Force says. It needs no blank in front, since each group has left
    // one behind it, and without groups it begins the line.
    s += QStringLiteral("/force");
    if (!Options.IniPath.isEmpty())
        s += MakeStrOption(QStringLiteral("ini"), Options.IniPath);
    if (Options.WriteLog)
        s += MakeIntOption(QStringLiteral("logmode"), 1);
    if (Options.LockScreen)
        s += MakeOption(QStringLiteral("lockscreen"));
    if (Options.Prompt)
        s += MakeOption(QStringLiteral("prompt"));
    if (Options.Suspend == TStarterSuspend::Standby)
        s += QStringLiteral(" /suspend:standby");
    else if (Options.Suspend == TStarterSuspend::Hibernate)
        s += QStringLiteral(" /suspend:hibernate");
    // Indexed by the value of TStarterEnd, so the order must follow the enum; None has no text and
    // is kept out by the test below. A parsed "/end:lockdown" comes back as /lockscreen and
    // /end:shutdown, because only those two fields remember it.
    static const char* const ends[] = {nullptr, " /end:poweroff", " /end:shutdown", " /end:logoff", " /end:restart"};
    if (Options.End != TStarterEnd::None)
        s += QString::fromLatin1(ends[static_cast<int>(Options.End)]);
    // The program honours /term with any action or none, so it is written whenever it was asked for.
    if (Options.Term)
        s += MakeOption(QStringLiteral("term"));
    if (Options.ErrActions > 0)
        s += MakeStrOption(QStringLiteral("erractions"), QString::number(Options.ErrActions));
    if (Options.Dark)
        s += MakeOption(QStringLiteral("dark"));
    if (!Options.Other.isEmpty())
        s += u' ' + JoinCommandLine(Options.Other);
    return s;
}
