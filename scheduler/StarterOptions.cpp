#include "scheduler/StarterOptions.h"

#include "foundation/CommandLine.h"
#include "foundation/QvIntegration.h"
#include "foundation/StringUtils.h"

namespace {

// The first word of Words that Value abbreviates (an empty value abbreviates the first), or -1.
int ValueWord(const QString& Value, std::initializer_list<const char*> Words)
{
    int i = 0;
    for (const char* word : Words) {
        if (MatchesOption(Value, QString::fromLatin1(word)))
            return i;
        ++i;
    }
    return -1;
}

void ApplyOption(const QString& Arg, TStarterOptions& O)
{
    QString w = Arg.mid(1);
    if (MatchesOption(w, QStringLiteral("force"))) {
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
        switch (ValueWord(w, {"shutdown", "lockdown", "logoff", "restart", "poweroff"})) {
        case 0:
            O.End = TStarterEnd::Shutdown;
            break;
        case 1:
            O.End = TStarterEnd::Shutdown;
            O.LockScreen = true;
            break;
        case 2:
            O.End = TStarterEnd::LogOff;
            break;
        case 3:
            O.End = TStarterEnd::Restart;
            break;
        case 4:
            O.End = TStarterEnd::PowerOff;
            break;
        default:
            break;
        }
    } else if (MatchesOptionValue(w, QStringLiteral("suspend"))) {
        const int word = ValueWord(w, {"standby", "hibernate"});
        if (word >= 0)
            O.Suspend = word == 0 ? TStarterSuspend::Standby : TStarterSuspend::Hibernate;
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
    static const QStringList keywords = {
        QStringLiteral("force"),      QStringLiteral("term"),      QStringLiteral("logmode"), QStringLiteral("prompt"),
        QStringLiteral("lockscreen"), QStringLiteral("dark"),      QStringLiteral("end"),     QStringLiteral("suspend"),
        QStringLiteral("ini"),        QStringLiteral("erractions")};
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
