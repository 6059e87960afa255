#pragma once

// Names of files and folders kept in the suite's own settings and task files, read back exactly.
//
// An ini value loses the blanks and control characters at its ends and cannot hold a line break
// (platform/MemIniFile.h), while a file name on Linux may hold all of them. A name that the ini file would change
// (one that starts or ends with a blank or a control character, or holds a CR or LF anywhere), and a name that
// starts with a double quote, is therefore stored in double quotes, with "\\" for a backslash, "\"" for a double
// quote, "\r" and "\n" for the line breaks, and every other character as it stands. Every other name is stored as it
// stands, as the main program stores it: a joiner, a direction mark or a tab inside a name is a character of the
// file like any other. A value in double quotes is read as a stored name only when its escapes are complete and it
// gives a name that this or an earlier version stored in quotes (earlier versions also quoted names with control
// characters, direction marks or zero-width characters, writing them as "\t", "\xNN" or "\uNNNN"); any other value
// is the name as it stands.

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
