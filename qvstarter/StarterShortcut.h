#pragma once

// The shortcut dialog's own rules and the desktop shortcut that runs groups unattended, without widgets: the
// dialog form (in the program's gui part) asks CheckShortcutForm before it closes with OK and TerminateAllowed
// when the action changes; the main window seeds the dialog's command line with ShortcutSeed and, once the user
// has confirmed replacing an existing one, writes the shortcut with CreateDesktopShortcut.

#include <QString>

class TStarterSettings;

// Which check stopped the dialog from closing, and so where the focus goes.
enum class TShortcutCheck {
    Passed,
    NoGroup,    // "Please select at least one backup group!" (focus: the group list)
    NoName,     // "Please specify a name for this task!" (focus: the name)
    InvalidName // ""NAME" contains invalid characters (* ? < > : " / \ |)!" (focus: the name)
};

// The checks, in this order, before the dialog closes with OK; the name is checked only when its field is
// visible. Text receives the error box's text (empty when the checks pass).
TShortcutCheck CheckShortcutForm(int SelectedGroups, bool NameVisible, const QString& Name, QString& Text);

// "Terminate all running programs" may be chosen only with an action that ends the session or stops the
// computer: "Standby" (2) and the actions after it, not "None" (0) or "Prompt" (1).
constexpr bool TerminateAllowed(int ActionIndex)
{
    return ActionIndex > 1;
}

// The command line a new shortcut or scheduled task starts from: " /ini:..." with the /ini: value this run was
// given (so that its runs read the same settings file), then " /logmode:1".
QString ShortcutSeed(const TStarterSettings& Settings);

// The desktop link named Name ("Name.lnk" in the desktop folder; written as the desktop entry
// ShellLinkFileName gives).
QString DesktopShortcutLink(const QString& Name);

// Writes the link LinkFile that starts this program with Arguments in its own folder, with Name as its
// description. Empty on success, else the error box's text: "Error creating desktop shortcut!", a line break
// and the system's text for the failure.
QString CreateDesktopShortcut(const QString& LinkFile, const QString& Name, const QString& Arguments);
