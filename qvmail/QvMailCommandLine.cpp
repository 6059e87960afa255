#include "qvmail/QvMailCommandLine.h"

#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"

namespace {

// QvMail's keywords in the order they are tested; a keyword with a value is matched on the word before ":".
const QStringList OwnKeywords = {QStringLiteral("force"),     QStringLiteral("ini"),     QStringLiteral("taskdir"),
                                 QStringLiteral("backupdir"), QStringLiteral("logmode"), QStringLiteral("logdir"),
                                 QStringLiteral("dark"),      QStringLiteral("exclude"), QStringLiteral("end"),
                                 QStringLiteral("suspend"),   QStringLiteral("wait"),    QStringLiteral("prompt")};

int NumberOr(const QString& Value, int Default)
{
    bool ok = false;
    const int n = Value.trimmed().toInt(&ok);
    return ok ? n : Default;
}

void ReadEndWord(const QString& Word, TQvMailOptions& Options)
{
    // "lockdown" comes before "logoff", so "/end:l" locks and shuts down.
    if (MatchesOption(Word, QStringLiteral("shutdown"))) {
        Options.LogOffMode = dmShutdown;
    } else if (MatchesOption(Word, QStringLiteral("lockdown"))) {
        Options.LogOffMode = dmShutdown;
        Options.LockScreen = true;
    } else if (MatchesOption(Word, QStringLiteral("logoff"))) {
        Options.LogOffMode = dmLogOff;
    } else if (MatchesOption(Word, QStringLiteral("restart"))) {
        Options.LogOffMode = dmRestart;
    } else if (MatchesOption(Word, QStringLiteral("poweroff"))) {
        Options.LogOffMode = dmPowerOff;
    }
}

void ReadSuspendWord(const QString& Word, TQvMailOptions& Options)
{
    if (MatchesOption(Word, QStringLiteral("standby")))
        Options.SuspendMode = smStandby;
    else if (MatchesOption(Word, QStringLiteral("hibernate")))
        Options.SuspendMode = smHibernate;
}

int PromptFromWord(const QString& Word)
{
    if (MatchesOption(Word, QStringLiteral("wait")))
        return 0;
    if (MatchesOption(Word, QStringLiteral("quiet")))
        return 2;
    if (MatchesOption(Word, QStringLiteral("error")))
        return 3;
    if (MatchesOption(Word, QStringLiteral("silent")))
        return 4;
    return 1;
}

void ReadOption(QString S, TQvMailOptions& Options)
{
    if (MatchesOption(S, QStringLiteral("force")))
        Options.Force = true;
    else if (MatchesOptionValue(S, QStringLiteral("ini")))
        Options.IniName = S;
    else if (MatchesOptionValue(S, QStringLiteral("taskdir")))
        Options.JobDir = S;
    else if (MatchesOptionValue(S, QStringLiteral("backupdir")))
        Options.BuDir = S;
    else if (MatchesOptionValue(S, QStringLiteral("logmode")))
        Options.LogMode = NumberOr(S, 0);
    else if (MatchesOptionValue(S, QStringLiteral("logdir")))
        Options.LogDir = AddPathDelimiter(S); // an empty value stays empty instead of naming the root folder
    else if (MatchesOption(S, QStringLiteral("dark")))
        Options.UseDarkMode = true;
    else if (MatchesOptionValue(S, QStringLiteral("exclude")))
        Options.ExcludedDirs = S;
    else if (MatchesOptionValue(S, QStringLiteral("end")))
        ReadEndWord(S, Options);
    else if (MatchesOptionValue(S, QStringLiteral("suspend")))
        ReadSuspendWord(S, Options);
    else if (MatchesOptionValue(S, QStringLiteral("wait")))
        Options.WaitDelay = NumberOr(S, 5);
    else if (MatchesOptionValue(S, QStringLiteral("prompt")))
        Options.StatusPrompt = PromptFromWord(S);
}

} // namespace

QStringList QvMailOptionWords()
{
    return OwnKeywords + QStringList{QStringLiteral("lang"),      QStringLiteral("portable"), QStringLiteral("hide"),
                                     QStringLiteral("parallel"),  QStringLiteral("noaction"), QStringLiteral("status"),
                                     QStringLiteral("erractions")};
}

TQvMailOptions ReadQvMailCommandLine(const QStringList& Args)
{
    TQvMailOptions options;
    bool profileGiven = false;
    const QStringList words = QvMailOptionWords();
    for (const QString& arg : Args) {
        if (IsOptionArgument(arg, words)) {
            ReadOption(arg.mid(1), options);
        } else if (!profileGiven) {
            options.MailProfile = arg;
            profileGiven = true;
        }
    }
    if (!options.LogDir.isEmpty())
        options.LogDir = ReplaceFolderPlaceholders(options.LogDir);
    return options;
}
