#pragma once

// A command line kept or built as one text (a scheduled task's arguments, a starter entry, the command
// lines the programs put together for the main program) and the argument list a process is started with.
// The text follows the suite's quoting rules, never a shell's: blanks separate the arguments, double quotes
// group an argument that holds blanks, and a doubled quote inside the quotes stands for one quote.

#include <QString>
#include <QStringList>

// The arguments of CommandLine, read one after the other by ReadNextQuotedToken with blank and double
// quote. Runs of blanks separate like one; "" is an empty argument.
QStringList SplitCommandLine(const QString& CommandLine);

// The inverse of SplitCommandLine: the arguments joined by blanks, each in double quotes (inner quotes
// doubled) when it is empty or holds a blank, a quote or other white space.
QString JoinCommandLine(const QStringList& Args);
