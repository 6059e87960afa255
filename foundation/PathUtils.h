#pragma once

#include <QChar>
#include <QString>

// Path and file-name routines on native POSIX paths. Only GetExistingDir, ExpandFilePath and RemoveDrive look
// at the file system. Paths are compared with regard to case, as the file systems do; extensions are compared
// without regard to case. Besides "/...", a path in volume syntax (":LABEL:" followed by the path below that
// volume's mount point) counts as absolute.

constexpr QChar PathDelim = u'/';

// Delimiters and extensions. An extension is searched only in the last path component.

// Path with one trailing delimiter; an empty path stays empty.
QString AddPathDelimiter(const QString& Path);
// The extension without its dot; empty when the last component has no dot.
QString GetExtension(const QString& Name);
// Name without the last dot of its last component and what follows it.
QString DelExtension(const QString& Name);
// DelExtension(Name) + "." + Ext (a leading dot of Ext is ignored); an empty Ext only removes the extension; an
// empty Name gives an empty text.
QString ChangeExtension(const QString& Name, const QString& Ext);
// Mode 0: Name unchanged when its extension already equals Ext (with or without its dot, any case), else Ext
// appended; mode 1: ChangeExtension; other modes: Ext appended. Appending drops one trailing dot of Name first.
// Name unchanged when Name or Ext is empty.
QString AddExtension(const QString& Name, const QString& Ext, int Mode);
// DelExtension(Name) + Text + Ext, Ext with a leading dot added when it lacks one.
QString AppendToBaseName(const QString& Name, const QString& Text, const QString& Ext);
// Text inserted before the extension: "report.txt" with "-1" gives "report-1.txt".
QString InsertBeforeExtension(const QString& Name, const QString& Text);

// Joining and forms.

// Dir + delimiter + Name; Dir when Name is empty, Name when Dir is empty.
QString AddPath(const QString& Dir, const QString& Name);
// Name with "." + DefExt when its last component has no dot, then placed in Dir unless it is absolute or Dir
// is empty.
QString MakeFileName(const QString& Dir, const QString& Name, const QString& DefExt);
// True for "/..." and for volume syntax ":LABEL:...".
bool IsAbsolutePath(const QString& Path);
// Path when absolute, else Base + delimiter + Path.
QString MakeAbsolutePath(const QString& Base, const QString& Path);
// Path when absolute, else the full path against the current folder ("." and ".." resolved; a trailing
// delimiter is kept).
QString ExpandFilePath(const QString& Path);
// True when Path is Base or lies below it; false for an empty Base.
bool IsSubPath(const QString& Base, const QString& Path);
// True when A and B name the same folder, trailing delimiters aside; false for an empty A.
bool SamePath(const QString& A, const QString& B);
// Empty when Path is Base, Path relative to Base when it lies below it, else Path unchanged.
QString MakeRelativePath(const QString& Base, const QString& Path);
// Path relative to the mount point of the file system that holds it (of its nearest existing folder);
// unchanged when Path is not an absolute file-system path.
QString RemoveDrive(const QString& Path);
// The folder above Path: "/a/b/" gives "/a", "/a" and "/" give "/"; a relative path without a delimiter stays
// as it is (without a trailing delimiter).
QString GetParentDir(const QString& Path);
// Path when it is an existing folder, else its nearest existing parent folder; Default for an empty, relative,
// network ("//server/share") or volume-syntax path.
QString GetExistingDir(const QString& Path, const QString& Default);
// Path shortened for display to at most MaxLen characters by putting "..." in place of the folders before the
// last component; returned whole when MaxLen <= 3.
QString ShortenPath(const QString& Path, int MaxLen);

// File names and folder entries. The characters that are not valid in a file name are those of the main
// program's platform, so that the files stay portable to it: control characters and " * / : < > ? \ |.

bool IsValidFileName(const QString& Name);
// Name with every invalid character replaced by Ch; "." and ".." become one and two times Ch.
QString MakeValidFileName(const QString& Name, QChar Ch);
// True when Name is neither "." nor ".." and does not start with any character of Chars.
bool IsNotDotDirEx(const QString& Name, const QString& Chars);
bool IsNotDotDir(const QString& Name);
