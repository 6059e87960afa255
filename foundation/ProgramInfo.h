#pragma once

// What a program knows of itself: its version information and the texts
// made from it (title, version, build date), and the user's well-known folders.

#include "foundation/ProgramPaths.h"
#include "foundation/WinApiUtils.h"

#include <QString>

// The program's version information as LoadProgramInfo filled it: InternalName is the display name,
// Comments the version text.
const TFileVersionInfo& ProgramVersionInfo();

// The user's application-data folder ($XDG_CONFIG_HOME), documents folder, and the program-files folder
// (the installation prefix); empty when unknown.
QString GetAppDataDir();
QString GetDocumentsDir();
QString GetProgramFilesDir();
// The application-data folder with a trailing "/" + Sub, created with its parents when Create is set; the
// program folder when there is no application-data folder or the folder cannot be created.
QString GetAppDataSubDir(const QString& Sub, bool Create);

// The translated word "Version", a blank, and Version cut to its first Parts dot-separated parts
// ("4.6.2.10" with 3 parts gives "Version 4.6.2"). A version with fewer parts, and any version when Parts
// is below 1, is kept whole.
QString VersionText(const QString& Version, int Parts);
// VersionText of the program's version: the version information's Version when not empty, else the
// executable's file version without its last part, else Default.
QString GetVersionText(int Parts, const QString& Default);

struct TProgramInfoTexts
{
    QString DisplayName;   // the version information's InternalName
    QString VersionSuffix; // " (" + the version text + ")"
    QString DateText;      // the executable's modification date as a short local date
};

// Fills the program's version information from the executable's version information. When there is one,
// only an empty InternalName becomes Name; otherwise InternalName := Name, Version := Vers and
// Copyright := Owner. Comments := GetVersionText(Parts, "0.0.0.0").
TProgramInfoTexts LoadProgramInfo(const QString& Name, const QString& Vers, const QString& Owner, int Parts);

struct TProgramTitle
{
    QString Title; // display name + version suffix: "QvMail (Version 4.6.2)"
    QString DateText;
};

TProgramTitle InitProgramInfo(const QString& Name, const QString& Vers, const QString& Owner, int Parts);
