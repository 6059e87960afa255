#pragma once

// The start-up that every program runs first in its main(), as one ordered sequence instead of work done
// when the program's parts are loaded: the program's own paths and version information, then the settings
// folder, the configuration file and the language. The part that needs the display is in
// foundation/gui/ProgramStartup.h.

#include <QString>
#include <QStringList>

// What a program tells the start-up about itself; its version is the one the build compiles in.
struct TProgramDescription
{
    QString Name;    // "QvMail"
    QString Version; // "4.6.2.0"
    QString Owner;   // the maker, who also holds the copyright
    // The text domains in search order: ToolkitTextDomain, then "Units" (QvStarter: ToolkitTextDomain,
    // "Indy10", "Units").
    QStringList TextDomains;
};

// In this order:
// - the program folder and name from the running executable, and the program's version information
//   registered as that executable's (company and copyright Owner, description and internal name Name);
// - the configuration file path and the language code emptied;
// - the settings folder: GetIniPathFromRegistry with DefaultIniPath;
// - InitTranslation with that folder, "Quorvane.cfg", the program's text domains and Args (the command-line
//   arguments without the program itself).
void InitProgram(const TProgramDescription& Program, const QStringList& Args);
