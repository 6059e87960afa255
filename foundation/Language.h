#pragma once

// The suite's configuration file "Quorvane.cfg" and the program's user-interface language. At start-up
// InitTranslation places the configuration file (in the settings folder, or where /ini: or /portable put it),
// registers the program's text domains and switches to one language: that of /lang:, else the configuration
// file's, else the user's. The configuration file is only read, never written.
//
// Command lines: an argument starting with "-" is an option, and so is one starting with "/" whose word (up
// to the first ":") is a leading part of "lang", "ini" or "portable"; any other argument starting with "/" is
// a path, not an option.

#include <QString>
#include <QStringList>

// The settings folder when the registry names none: relative, so it lies in the application-data folder.
inline constexpr char DefaultIniPath[] = "Quorvane6/";
inline constexpr char SuiteConfigFileName[] = "Quorvane.cfg";

// Value IniPath of key Software\Quorvane6 of the current user, opened for reading only; Default when the
// key or the value is missing or the value is empty.
QString GetIniPathFromRegistry(const QString& Default);
// The suite's settings folder with a trailing "/": GetIniPathFromRegistry(Default), a relative folder lying under
// the application-data folder, or under the program folder when there is none.
QString GetSettingsDirFromRegistry(const QString& Default);

// The language start-up, with Args the program's command-line arguments (without the program itself):
// 1. the configuration file's name is CfgName, or the program name + ".cfg" when CfgName is empty;
// 2. a relative Folder lies in the application-data folder (GetAppDataSubDir: the program folder when there
//    is none);
// 3. the configuration file path := the folder with a trailing "/" + the name;
// 4. Domains are added, in order, to the text domains searched by Tr;
// 5. translation switches to the language of GetLanguageCode.
void InitTranslation(const QString& Folder, const QString& CfgName, const QStringList& Domains,
                     const QStringList& Args);

// Reads /lang:, /ini: and /portable from Args (each matched by its leading part, case ignored, in this order;
// later arguments overwrite earlier ones; a lone "/" or "-" is /portable), moves the configuration file as
// they say, and returns the language: the first two characters of the /lang: value, else of value LangID in
// section [Language] of the configuration file (empty when the file, section or value is missing). A /lang:
// with an empty value counts as not given.
//
// The configuration file moves only when /ini: or /portable is given. /portable without /ini: takes the
// program folder. With the argument A of /ini: (environment variables expanded):
// - A ending in "/" is a folder: the file keeps its name in that folder;
// - otherwise the name is, with /portable, A's file name with the extension ".cfg", else the file's own name;
//   the folder is A's folder when A is absolute; with /portable, the program folder (+ A's folder part when A
//   holds a "/"); without it, the current folder of the file when A holds no "/", else A's folder part
//   taken from the current directory.
QString ReadLanguageOptions(const QStringList& Args);

// The language of ReadLanguageOptions, else GetUiLanguageCode; it becomes LanguageCode().
QString GetLanguageCode(const QStringList& Args);

// The user's interface language as a code (LangIdToCode of the user's language identifier).
QString GetUiLanguageCode();

// The two-letter code of a language identifier's primary language (its low 10 bits); "en" for every
// identifier the table does not list (13, Hebrew, among them).
QString LangIdToCode(int LangId);

// Text with every %NAME% replaced by the value of environment variable NAME (names are case-sensitive here);
// an undefined variable gives the empty text. A "%" without a closing one stays.
QString ExpandEnvVars(const QString& Text);

// The configuration file's full path and the language code; empty until InitTranslation ran.
QString ConfigFilePath();
QString LanguageCode();
// Empties both (the state of a program that has not started yet).
void ResetLanguage();

// Value DarkMode of section [Config] of the configuration file, read as an integer Boolean (default false).
bool ReadDarkModeSetting();
