#pragma once

// Names of files and folders kept in the suite's own settings and task files, read back exactly.
//
// An ini value loses the blanks and control characters at its ends and cannot hold a line break
// (platform/MemIniFile.h), while a file name on Linux may hold all of them. A name that the ini file would change
// (one that starts or ends with a blank or a control character, or holds a control character anywhere), and a
// name that starts with a double quote, is therefore stored in double quotes, with "\\" for a backslash, "\""
// for a double quote and the control characters written as VisibleName writes them ("\t", "\n", "\r", "\xNN",
// "\u2028", "\u202E"). Every other name is stored as it stands, as earlier versions stored every name, so their files
// read as before. A value in double quotes is read as a stored name only when its escapes are complete and it gives a
// name that needed them; any other value is the name as it stands.

#include <QString>

class TMemIniFile;

// The value under which Name is stored.
QString StoredNameText(const QString& Name);
// The name stored as Value.
QString NameFromStored(const QString& Value);

// Ini.ReadString / WriteString of a stored name. Default is returned as it is.
QString ReadStoredName(const TMemIniFile& Ini, const QString& Section, const QString& Ident,
                       const QString& Default = QString());
void WriteStoredName(TMemIniFile& Ini, const QString& Section, const QString& Ident, const QString& Name);
