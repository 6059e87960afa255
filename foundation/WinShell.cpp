/*
 * Finds special folders, writes and reads shortcuts as desktop entries, and moves, copies or
 * deletes items through the platform layer. The file operations all end in RunOperation, which
 * picks the platform call; the functions in front of it only assemble flags. Those returning
 * int32_t pass the error code through HResult::FromWin32, while those returning int hand it on
 * raw, so the two kinds of result must not be tested alike. No state is kept between calls.
 */
#include "foundation/WinShell.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translate.h"
#include "platform/DesktopEntry.h"
#include "platform/KnownFolders.h"
#include "platform/ShellOperations.h"
#include "platform/WinErrors.h"

#include <QtGlobal>

namespace {

// Together 0x614. AllowUndo (0x40) is not among them, so adding these to a delete never changes
// whether it goes to the trash.
constexpr uint32_t SilentFlags =
    ShellFlag::Silent | ShellFlag::NoConfirmation | ShellFlag::NoConfirmMkDir | ShellFlag::NoErrorUi;

// An unset variable and one set to an empty text both lead to the fallback folder. A value that is
// set is returned as it stands, without a check that the folder exists.
QString EnvironmentFolder(const char* Variable, int FallbackCsidl)
{
    const QString value = qEnvironmentVariable(Variable);
    return value.isEmpty() ? GetSpecialFolderPath(FallbackCsidl) : value;
}

// Flags matter only to a delete, and Dest only to a move or copy. An Operation outside ShellOp,
// such as 0 or 4, gives InvalidParameter before any item is touched.
int RunOperation(const QString& Source, const QString& Dest, int Operation, uint32_t Flags)
{
    switch (Operation) {
    case ShellOp::Move:
        return ShellOperations::MoveItem(Source, Dest);
    case ShellOp::Copy:
        return ShellOperations::CopyItem(Source, Dest);
    case ShellOp::Delete:
        return (Flags & ShellFlag::AllowUndo) != 0 ? ShellOperations::TrashItem(Source)
                                                   : ShellOperations::DeleteItem(Source);
    default:
        return WinError::InvalidParameter;
    }
}

} // namespace

QString GetSpecialFolderPath(int Csidl)
{
    return SpecialFolderPath(Csidl);
}

QString GetProgramFilesPath(int Kind)
{
    // Higher bits are dropped before the choice: 0x82 is handled as 2.
    switch (Kind & 0x7F) {
    case 1:
        return GetSpecialFolderPath(Csidl::ProgramFilesCommon);
    case 2:
        return EnvironmentFolder("ProgramFiles(x86)", Csidl::ProgramFiles);
    case 3:
        return EnvironmentFolder("CommonProgramFiles(x86)", Csidl::ProgramFilesCommon);
    case 4:
        return EnvironmentFolder("ProgramW6432", Csidl::ProgramFiles);
    case 5:
        return EnvironmentFolder("CommonProgramW6432", Csidl::ProgramFilesCommon);
    default:
        return GetSpecialFolderPath(Csidl::ProgramFiles);
    }
}

QString ShortcutNameError(const QString& Name)
{
    // Tested first so that an empty name gets its own message instead of the one about characters.
    if (Name.isEmpty())
        return Tr("Please specify a name for this task!");
    // The characters shown are a fixed text, not taken from IsValidFileName; a change to that
    // check has to be repeated here.
    if (!IsValidFileName(Name))
        return SafeFormat(Tr("\"%s\" contains invalid characters (%s)!"), Name, QStringLiteral("* ? < > : \" / \\ |"));
    return QString();
}

QString ShellLinkFileName(const QString& LinkFile)
{
    return DesktopEntryFileName(LinkFile);
}

int32_t CreateShellLinkWithIcon(const QString& LinkFile, const QString& Target, const QString& IconFile,
                                const QString& Arguments, const QString& WorkDir, const QString& Description,
                                int /*IconIndex*/, bool RunAs)
{
    // A desktop entry names one icon file or theme icon; there is no index into a file of icons.
    TShellLinkData link;
    link.Target = Target;
    // The entry holds separate arguments, so the command line is split here; ReadShellLinkEx joins
    // them again, which rebuilds the text rather than returning the one given.
    link.Arguments = SplitCommandLine(Arguments);
    link.WorkDir = WorkDir;
    link.Description = Description;
    link.IconFile = IconFile;
    link.RunAs = RunAs;
    return HResult::FromWin32(WriteDesktopEntry(LinkFile, link));
}

int32_t CreateShellLink(const QString& LinkFile, const QString& Target, const QString& Arguments,
                        const QString& WorkDir, const QString& Description, bool RunAs)
{
    // Target is passed twice: as the program to start and as the source of the icon.
    return CreateShellLinkWithIcon(LinkFile, Target, Target, Arguments, WorkDir, Description, 0, RunAs);
}

int32_t ReadShellLinkEx(const QString& LinkFile, QString& Target, QString& Arguments, QString& WorkDir,
                        QString& Description, bool& RunAs)
{
    TShellLinkData link;
    const int error = ReadDesktopEntry(LinkFile, link);
    // The outputs are assigned before the error is returned, so the caller's earlier values are
    // lost even when reading fails.
    Target = link.Target;
    Arguments = JoinCommandLine(link.Arguments);
    WorkDir = link.WorkDir;
    Description = link.Description;
    RunAs = link.RunAs;
    return HResult::FromWin32(error);
}

bool ReadShellLink(const QString& LinkFile, QString& Target, QString& Arguments, QString& WorkDir, QString& Description)
{
    // RunAs is read but dropped here; a caller that needs it has to use ReadShellLinkEx.
    bool runAs = false;
    return !HResult::Failed(ReadShellLinkEx(LinkFile, Target, Arguments, WorkDir, Description, runAs));
}

int32_t ShellItemOperation(const QString& Source, const QString& Dest, int Operation, uint32_t Flags)
{
    return HResult::FromWin32(RunOperation(Source, Dest, Operation, Flags));
}

int32_t ShellMoveItem(const QString& Source, const QString& Dest, bool Silent)
{
    // With Silent the flags add up to 0x102694, yet RunOperation makes the same MoveItem call
    // either way.
    uint32_t flags = ShellFlag::NoConnectedElements | ShellFlag::FilesOnly;
    if (Silent)
        flags |= SilentFlags | ShellFlag::EarlyFailure;
    return ShellItemOperation(Source, Dest, ShellOp::Move, flags);
}

int32_t ShellDeleteItem(const QString& Folder, bool Recycle, bool Silent)
{
    // Without Recycle the flags lack AllowUndo, and RunOperation calls DeleteItem instead of
    // TrashItem.
    uint32_t flags = ShellFlag::NoConnectedElements;
    if (Recycle)
        flags |= ShellFlag::AllowUndo;
    if (Silent)
        flags |= SilentFlags | ShellFlag::EarlyFailure;
    return ShellItemOperation(Folder, QString(), ShellOp::Delete, flags);
}

int ShellFileOperation(const QString& Source, const QString& Dest, const QString& /*ProgressTitle*/, int Operation,
                       uint32_t Flags)
{
    // The code is returned unconverted: 0 is success and any other value a failure, so
    // HResult::Failed does not fit this result.
    return RunOperation(Source, Dest, Operation, Flags);
}

int ShellMoveFiles(const QString& Source, const QString& Dest, const QString& ProgressTitle, bool Silent)
{
    uint32_t flags = ShellFlag::MultiDestFiles | ShellFlag::FilesOnly | ShellFlag::NoConnectedElements;
    if (Silent)
        flags |= SilentFlags;
    return ShellFileOperation(Source, Dest, ProgressTitle, ShellOp::Move, flags);
}

int ShellDeleteFiles(const QString& Files, const QString& ProgressTitle, bool Recycle, bool Silent)
{
    // NoConfirmation is set here even without Silent, unlike in ShellDeleteItem; Recycle alone
    // decides between trash and deletion.
    uint32_t flags = ShellFlag::MultiDestFiles | ShellFlag::NoConfirmation | ShellFlag::NoConnectedElements;
    if (Recycle)
        flags |= ShellFlag::AllowUndo;
    if (Silent)
        flags |= SilentFlags;
    return ShellFileOperation(Files, QString(), ProgressTitle, ShellOp::Delete, flags);
}
