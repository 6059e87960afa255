/*
 * Sorts the command line into option values and group names. Each argument is tested against
 * StarterOptionWords: a match goes to ReadOption, which sets one setting in the shared result, and
 * the rest become groups in their given order. ReadOption tries the keywords one after the other,
 * so the order of its branches decides what an abbreviation means.
 */
#include "qvstarter/StarterCommandLine.h"

#include "foundation/StringUtils.h"

namespace {

template <size_t N> QStringList WordList(const char* const (&Words)[N])
{
    QStringList list;
    for (const char* w : Words)
        list.append(QString::fromLatin1(w));
    return list;
}

QString Key(const char* Keyword)
{
    return QString::fromLatin1(Keyword);
}

// Arg is the whole argument, with its leading "/" or "-".
void ReadOption(const QString& Arg, TStarterOptions& Options)
{
    using namespace StarterKeyword;
    // A matching MatchesOptionValue leaves only the value in S: "/ini:my.ini" ends as "my.ini".
    // Ignored options are therefore recorded from Arg, which stays whole.
    QString S = Arg.mid(1);
    // The start-up reads "/lang:" before anything else, so its abbreviations ("/l:de", "/:de") are its own.
    if (MatchesOptionValue(S, Key(Lang)))
        return;
    if (MatchesOption(S, Key(Force))) {
        Options.Force = true;
    } else if (MatchesOption(S, Key(Term))) {
        Options.TermProgs = true;
    } else if (MatchesOptionValue(S, Key(LogMode))) {
        Options.WriteLog = ReadNextInt64(S, u' ', 1) != 0;
    } else if (MatchesOption(S, Key(Prompt))) {
        Options.ActPrompt = true;
    } else if (MatchesOption(S, Key(LockScreen))) {
        Options.LockScreen = true;
    } else if (MatchesOption(S, Key(Dark))) {
        Options.UseDarkMode = true;
    } else if (MatchesOptionValue(S, Key(End))) {
        const qsizetype n = FindOptionValueWord(S, WordList(EndWords));
        if (n < 0) {
            Options.IgnoredOptions.append(Arg);
            return;
        }
        // n is a position in EndWords and indexes EndModes as well, so both arrays must keep the
        // same order: "/end:lo" finds "lockdown" at 1, which gives dmShutdown and the locked
        // screen.
        Options.LogOffMode = EndModes[n];
        if (n == LockdownWord)
            Options.LockScreen = true;
    } else if (MatchesOptionValue(S, Key(Suspend))) {
        const qsizetype n = FindOptionValueWord(S, WordList(SuspendWords));
        if (n < 0)
            Options.IgnoredOptions.append(Arg);
        else
            Options.SuspendMode = SuspendModes[n];
    } else if (MatchesOptionValue(S, Key(Ini))) {
        Options.IniPath = S;
    }
}

} // namespace

QStringList StarterOptionWords()
{
    using namespace StarterKeyword;
    // ErrActions and Portable have no branch in ReadOption but must be listed: without them
    // "/portable" would be taken for the name of a group.
    return QStringList{Key(Force), Key(Term),    Key(LogMode), Key(Prompt),     Key(LockScreen), Key(Dark),
                       Key(End),   Key(Suspend), Key(Ini),     Key(ErrActions), Key(Lang),       Key(Portable)};
}

TStarterOptions ReadStarterCommandLine(const QStringList& Args)
{
    TStarterOptions options;
    const QStringList words = StarterOptionWords();
    for (const QString& arg : Args) {
        if (IsOptionArgument(arg, words))
            ReadOption(arg, options);
        else
            options.Groups.append(arg);
    }
    return options;
}
