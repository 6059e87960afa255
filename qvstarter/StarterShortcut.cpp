/*
 * Checks the shortcut dialog's input, composes the command line a new shortcut starts from and
 * writes the desktop link, keeping no state between calls.
 */
#include "qvstarter/StarterShortcut.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "platform/KnownFolders.h"
#include "platform/WinErrors.h"
#include "qvstarter/StarterSettings.h"

TShortcutCheck CheckShortcutForm(int SelectedGroups, bool NameVisible, const QString& Name, QString& Text)
{
    Text.clear();
    if (SelectedGroups <= 0) {
        Text = Tr("Please select at least one backup group!");
        return TShortcutCheck::NoGroup;
    }
    if (!NameVisible)
        return TShortcutCheck::Passed;
    // The text alone decides whether the name passes. A rejected name then gives NoName when it is
    // empty and InvalidName otherwise, so the same call supplies the message for both.
    Text = ShortcutNameError(Name);
    if (Text.isEmpty())
        return TShortcutCheck::Passed;
    return Name.isEmpty() ? TShortcutCheck::NoName : TShortcutCheck::InvalidName;
}

QString ShortcutSeed(const TStarterSettings& Settings)
{
    QString seed;
    // Without an /ini: value the option is left out altogether, and the seed is just the logmode
    // option.
    if (!Settings.IniOption().isEmpty())
        seed = MakeStrOption(QStringLiteral("ini"), Settings.IniOption());
    return seed + MakeIntOption(QStringLiteral("logmode"), 1);
}

QString DesktopShortcutLink(const QString& Name)
{
    return AddPath(GetSpecialFolderPath(Csidl::DesktopDirectory), Name + QStringLiteral(".lnk"));
}

QString CreateDesktopShortcut(const QString& LinkFile, const QString& Name, const QString& Arguments)
{
    const int32_t result =
        CreateShellLinkWithIcon(LinkFile, ProgramExePath(), ProgramIconFile(QStringLiteral("QvStarter")), Arguments,
                                ProgramDir(), Name, 0, false);
    // Tests for failure instead of comparing with zero, because an HRESULT can be non-zero and
    // still mean success.
    if (!HResult::Failed(result))
        return QString();
    return Tr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMsg(result);
}
