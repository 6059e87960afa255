/*
 * Takes the arguments in one pass from left to right and sorts each into task file or switch: the
 * word list decides what counts as a switch, the comparisons below which switches have an effect.
 */
#include "qvportable/QvPortableCommandLine.h"

#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/StringUtils.h"

namespace QvPortable {

QStringList QvPortableOptionWords()
{
    // "lang", "ini" and "portable" stand here only so that "/lang:de" is not taken for a task
    // file.
    return {QStringLiteral("dark"), QStringLiteral("close"), QStringLiteral("force"),
            QStringLiteral("lang"), QStringLiteral("ini"),   QStringLiteral("portable")};
}

TQvPortableOptions ReadQvPortableCommandLine(const QStringList& Args, const QString& JobDir)
{
    TQvPortableOptions options;
    const QStringList words = QvPortableOptionWords();
    for (const QString& arg : Args) {
        if (!IsOptionArgument(arg, words)) {
            const QString name = MakeAbsolutePath(JobDir, ReplaceFolderPlaceholders(arg));
            // The extension goes on last: "phone" with the job folder "/home/u/Quorvane/" becomes
            // "/home/u/Quorvane/phone.pvj".
            options.TaskName = ExpandFilePath(AddExtension(name, TaskFileExtension, 0));
            continue;
        }
        const QString word = arg.mid(1);
        if (MatchesOption(word, QStringLiteral("dark")))
            options.UseDarkMode = true;
        else if (MatchesOption(word, QStringLiteral("close")))
            options.CloseProg = true;
        else if (MatchesOption(word, QStringLiteral("force")))
            options.ForceTask = true;
    }
    return options;
}

} // namespace QvPortable
