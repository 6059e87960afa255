#pragma once

// The desktop shortcut of a QvPortable task: a desktop entry "Qv-Portable-<task name>" in the user's desktop
// folder that runs the task unattended and ends the program: QvPortable "<task file>" /force /close, started in
// the job folder, with QvPortable's own icon.

#include <QString>
#include <cstdint>

namespace QvPortable {

// "Qv-Portable-" + the task file's name without folder and extension.
QString TaskShortcutName(const QString& TaskFile);
// The link file of the shortcut in the desktop folder ("....lnk"; the file written is ShellLinkFileName of it).
QString TaskShortcutLink(const QString& TaskFile);

// Writes the shortcut for TaskFile that starts Program in JobDir. HResult::Ok or the failing code.
int32_t CreateTaskShortcut(const QString& TaskFile, const QString& Program, const QString& JobDir);

} // namespace QvPortable
