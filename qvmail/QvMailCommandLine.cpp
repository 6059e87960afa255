#include "qvmail/QvMailCommandLine.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"

#include <cstdio>

namespace QvMail {

namespace {

// QvMail's keywords in the order they are tested; a keyword with a value is matched on the word before ":".
const QStringList OwnKeywords = {QStringLiteral("force"),     QStringLiteral("ini"),     QStringLiteral("taskdir"),
                                 QStringLiteral("backupdir"), QStringLiteral("logmode"), QStringLiteral("logdir"),
                                 QStringLiteral("dark"),      QStringLiteral("exclude"), QStringLiteral("end"),
                                 QStringLiteral("suspend"),   QStringLiteral("wait"),    QStringLiteral("prompt"),
                                 QStringLiteral("erractions")};

int NumberOr(const QString& Value, int Default)
{
    bool ok = false;
    const int n = Value.trimmed().toInt(&ok);
    return ok ? n : Default;
}

// The words after "/end:", "/suspend:" and "/prompt:", each list in the order it is tested; "lockdown" comes
// before "logoff", so "/end:l" locks and shuts down.
const QStringList EndWords = {QStringLiteral("shutdown"), QStringLiteral("lockdown"), QStringLiteral("logoff"),
                              QStringLiteral("restart"), QStringLiteral("poweroff")};
const QStringList SuspendWords = {QStringLiteral("standby"), QStringLiteral("hibernate")};
const QStringList PromptWords = {QStringLiteral("wait"), QStringLiteral("quiet"), QStringLiteral("error"),
                                 QStringLiteral("silent")};

// False for a word that selects no action (an empty or unknown word).
bool ReadEndWord(const QString& Word, TQvMailOptions& Options)
{
    static const TDownMode Modes[] = {dmShutdown, dmShutdown, dmLogOff, dmRestart, dmPowerOff};
    const qsizetype n = FindOptionValueWord(Word, EndWords);
    if (n < 0)
        return false;
    Options.LogOffMode = Modes[n];
    if (n == 1)
        Options.LockScreen = true;
    return true;
}

bool ReadSuspendWord(const QString& Word, TQvMailOptions& Options)
{
    const qsizetype n = FindOptionValueWord(Word, SuspendWords);
    if (n < 0)
        return false;
    Options.SuspendMode = n == 0 ? smStandby : smHibernate;
    return true;
}

// False for an empty word; any other word that is none of the list is "delay" (1).
bool ReadPromptWord(const QString& Word, TQvMailOptions& Options)
{
    static const int Prompts[] = {0, 2, 3, 4};
    if (Word.isEmpty())
        return false;
    const qsizetype n = FindOptionValueWord(Word, PromptWords);
    Options.StatusPrompt = n < 0 ? 1 : Prompts[n];
    return true;
}

// Arg is the whole argument; an option whose word selects nothing is added to the ignored ones.
void ReadOption(const QString& Arg, TQvMailOptions& Options)
{
    QString S = Arg.mid(1);
    bool used = true;
    // The start-up reads "/lang:" before anything else, so its abbreviations ("/l:de", "/:de") are its own.
    if (MatchesOptionValue(S, QStringLiteral("lang")))
        return;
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
        used = ReadEndWord(S, Options);
    else if (MatchesOptionValue(S, QStringLiteral("suspend")))
        used = ReadSuspendWord(S, Options);
    else if (MatchesOptionValue(S, QStringLiteral("wait")))
        Options.WaitDelay = NumberOr(S, 5);
    else if (MatchesOptionValue(S, QStringLiteral("prompt")))
        used = ReadPromptWord(S, Options);
    else if (MatchesOptionValue(S, QStringLiteral("erractions")))
        Options.ErrorActions = NumberOr(S, 0);
    if (!used)
        Options.IgnoredOptions.append(Arg);
}

} // namespace

QStringList QvMailOptionWords()
{
    return OwnKeywords + QStringList{QStringLiteral("lang"),     QStringLiteral("portable"), QStringLiteral("hide"),
                                     QStringLiteral("parallel"), QStringLiteral("noaction"), QStringLiteral("status")};
}

TQvMailOptions ReadQvMailCommandLine(const QStringList& Args)
{
    TQvMailOptions options;
    bool profileGiven = false;
    const QStringList words = QvMailOptionWords();
    for (const QString& arg : Args) {
        if (IsOptionArgument(arg, words)) {
            ReadOption(arg, options);
        } else if (!profileGiven) {
            options.MailProfile = arg;
            profileGiven = true;
        }
    }
    if (!options.LogDir.isEmpty())
        options.LogDir = ReplaceFolderPlaceholders(options.LogDir);
    return options;
}

void ReportIgnoredOptions(const TQvMailOptions& Options)
{
    for (const QString& arg : Options.IgnoredOptions) {
        const QByteArray line = (SafeFormat(Tr("Option \"%s\" ignored"), arg) + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    }
    std::fflush(stderr);
}

} // namespace QvMail
