/*
 * Folds the arguments into three flags that start false and are only ever set, so repeated or
 * reordered arguments give the same result.
 */
#include "qvwatchdog/WatchdogCommandLine.h"

#include "foundation/StringUtils.h"

namespace QvWatchdog {

TWatchdogOptions ReadWatchdogCommandLine(const QStringList& Args)
{
    TWatchdogOptions options;
    for (const QString& arg : Args) {
        if (!arg.startsWith(u'/') && !arg.startsWith(u'-'))
            continue;
        // Just one character goes: "--hide" is matched as "-hide", a lone "/" as an empty word.
        const QString word = arg.mid(1);
        if (MatchesOption(word, QStringLiteral("hide")))
            options.Hide = true;
        else if (MatchesOption(word, QStringLiteral("dark")))
            options.Dark = true;
        else if (MatchesOption(word, QStringLiteral("force")))
            options.Force = true;
    }
    return options;
}

} // namespace QvWatchdog
