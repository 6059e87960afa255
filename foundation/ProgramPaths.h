#pragma once

// Where the running program lies: its executable, folder and name. Kept apart from the version texts so that
// the translation code can find the catalogues beside the program without depending on translated texts.

#include <QString>

// Sets the program's executable and with it the program folder and name. An empty ExePath takes the running
// executable (/proc/self/exe), which is also what the program has before this is called.
void InitProgramPaths(const QString& ExePath = QString());
QString ProgramExePath();
// The executable's folder with a trailing "/".
QString ProgramDir();
// The executable's file name without folder and extension ("QvMail").
QString ProgramName();

// The icon of the suite's program Name ("QvMail"), which its desktop entries show: "<Name>.svg" beside the
// running program when it is there (the build tree), else in the installation's icon folder.
QString ProgramIconFile(const QString& Name);
