#include "foundation/CommandLine.h"

#include "foundation/StringUtils.h"

#include <algorithm>

namespace {

// ReadNextQuotedToken skips every character up to code 32 before a token, so any of them must be quoted.
bool NeedsQuotes(const QString& Arg)
{
    return Arg.isEmpty() || std::any_of(Arg.begin(), Arg.end(), [](QChar c) { return c <= u' ' || c == u'"'; });
}

} // namespace

QStringList SplitCommandLine(const QString& CommandLine)
{
    QStringList args;
    QString rest = CommandLine;
    for (;;) {
        // Blanks after the last argument are no further, empty argument.
        const auto start = std::find_if(rest.cbegin(), rest.cend(), [](QChar c) { return c > u' '; });
        if (start == rest.cend())
            break;
        args.append(ReadNextQuotedToken(rest, u' ', u'"'));
    }
    return args;
}

QString JoinCommandLine(const QStringList& Args)
{
    QStringList quoted;
    quoted.reserve(Args.size());
    for (const QString& arg : Args)
        quoted.append(NeedsQuotes(arg) ? u'"' + QString(arg).replace(u'"', QStringLiteral("\"\"")) + u'"' : arg);
    return quoted.join(u' ');
}
