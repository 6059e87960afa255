#pragma once

#include <QString>
#include <QStringList>

// Shell links as freedesktop desktop entries (".desktop" files of type Application). The target and the
// arguments make the Exec key, quoted by the Desktop Entry rules with "%" written as "%%". The
// run-as-administrator flag of the original links has no counterpart on a freedesktop desktop: it is only
// recorded in the entry's own key "X-Quorvane-RunAs", so that it survives a read and a rewrite.
struct TShellLinkData
{
    QString Target;
    QStringList Arguments;
    QString WorkDir;
    QString Description;
    // An image file (".png", ".svg", ".svgz", ".xpm") is written as a path; any other file, such as a
    // program, names a theme icon by its base name, the name under which the suite installs its icons.
    QString IconFile;
    bool RunAs = false;
};

// The name of the desktop entry that stands for the link file LinkFile: "X.lnk" becomes "X.desktop"; a name
// without ".desktop" gets it appended.
QString DesktopEntryFileName(const QString& LinkFile);

// Writes the link to DesktopEntryFileName(LinkFile) through a temporary file and a rename, so an existing
// entry stays intact when writing fails; missing folders of the path are created and the file gets its
// execute bits. The entry's Name is the link's file name without extension. Returns 0 or the error code.
int WriteDesktopEntry(const QString& LinkFile, const TShellLinkData& Link);

// Reads the link back (IconFile is the Icon value as written). Returns 0, FileNotFound when the entry does
// not exist, InvalidData when it holds no Exec key, or the error code of the read. Link is emptied first.
int ReadDesktopEntry(const QString& LinkFile, TShellLinkData& Link);
