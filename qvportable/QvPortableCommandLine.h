#pragma once

// QvPortable's command line: the task file to load and the switches /force (run the task unattended), /close
// (with /force: end the program after the run) and /dark.
//
// An argument beginning with "-" is an option, and so is one beginning with "/" whose word (up to the first ":")
// is a leading part of one of QvPortableOptionWords; every other argument, an absolute path included, is the task
// file, a later one replacing an earlier one. An option loses its first character and is matched as a leading
// part of "dark", then "close", then "force", case ignored; a lone "/" or "-" therefore is /dark. The start-up's
// own options (/lang:, /ini:, /portable) and anything else are ignored here.

#include <QString>
#include <QStringList>

namespace QvPortable {

// The extension of task files.
inline const QString TaskFileExtension = QStringLiteral("pvj");

struct TQvPortableOptions
{
    QString TaskName;         // the task file, absolute and with its extension; empty when none was given
    bool ForceTask = false;   // /force
    bool CloseProg = false;   // /close
    bool UseDarkMode = false; // /dark
};

// The words that make an argument beginning with "/" an option: QvPortable's keywords and the start-up's.
QStringList QvPortableOptionWords();

// Reads Args (without the program itself). A task file gets its folder placeholders replaced, is taken relative
// to JobDir unless absolute and gets the extension "pvj" unless it has it (case ignored).
TQvPortableOptions ReadQvPortableCommandLine(const QStringList& Args, const QString& JobDir);

} // namespace QvPortable
