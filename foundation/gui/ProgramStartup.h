#pragma once

// The start of every program's main():
//
//     StartProgram({"QvMail", QStringLiteral(QV_VERSION), Owner, {ToolkitTextDomain, "Units"}}, argc, argv);
//     QApplication app(argc, argv);
//     ... the main window and the other forms, CheckForce, app.exec()
//
// and the main window, once it has read the command line, calls ApplyStartupStyle.

#include "foundation/ProgramStartup.h"

// Before the QApplication exists: the display platform (offscreen without a display, see
// foundation/gui/DisplayPlatform.h), then InitProgram with argv's arguments. The QApplication resets the
// locale from the environment when it is made; the language is switched again right then, the date and time
// patterns are set from that locale (InitDateTimePatterns), and the toolkit's own catalogue of the language is
// loaded when the program's text domains include ToolkitTextDomain.
void StartProgram(const TProgramDescription& Program, int argc, char** argv);

// Once the QApplication exists: the dark style is "Windows10 Dark"; DarkOption (the program's /dark)
// activates it; otherwise a true DarkMode in the configuration file makes the style follow the desktop's
// light or dark preference; otherwise the start-up style stays.
void ApplyStartupStyle(bool DarkOption);
