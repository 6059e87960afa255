/*
 * Drives one device session from opening to log file, reporting through optional callbacks that
 * are tested before each call. Opening by list index or by a task's device name ends in the same
 * tree read, which fills the content that folder lookups and copies then use. The borrowed device
 * pointer is cleared before the manager is asked for another device, because that request destroys
 * the open one. A copy goes through a replaceable function whose default adapts the job to a
 * device copy run. The unattended path chains refresh, load, copy and log saving, and turns the
 * result into an exit status.
 */
#include "qvportable/PortableSession.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"

#include <algorithm>
#include <cstdio>

namespace QvPortable {

namespace {

// A message of several lines as one log line. It may carry a device's or the system's texts: what else could
// end the line or turn its direction is written visibly.
QString OneLine(const QString& Text)
{
    // The pair goes first so that "\r\n" becomes one space; replacing "\n" alone would leave the
    // "\r" behind in the text.
    QString line = Text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\n', u' ');
    return VisibleName(line);
}

} // namespace

void WriteToStdErr(const QString& Text)
{
    // The line break is added after OneLine, which would otherwise turn it into a space.
    const QByteArray line = (OneLine(Text) + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

namespace {

// Copies Job with the device copy run, its lines and folders passed on to Session.
TCopyOutcome CopyWithDeviceRun(TPortableSession& Session, const TCopyJob& Job)
{
    TDeviceCopyRun run;
    run.Device = Job.Device;
    run.SelectedFolders = Job.Folders;
    run.Destination = Job.Destination;
    const TCopySettings& settings = Job.Settings;
    run.Overwrite = static_cast<TOverwriteRule>(settings.Overwrite);
    run.Compress = settings.Compress;
    // Zip counts only together with compression: with Compress off, a set CompressAsZip has no
    // effect.
    run.AsZip = settings.Compress && settings.CompressAsZip;
    run.ArchiveBit = settings.ArchBit;
    run.NoCompress = settings.NoCompTypes;
    run.Filter = settings.Filter;
    run.TmPeriod = settings.TimeSlot;
    // The callbacks hold Session by reference; they live in the local run and so end with this
    // function.
    run.OnLogLine = [&](const QString& Text, int Indent) { Session.AddLogLine(Text, Indent); };
    run.OnFolder = [&](const QString& Path) {
        if (Session.OnFolder)
            Session.OnFolder(Path);
    };
    run.OnProgress = [&](const QString& Name, int64_t Done, int64_t Size) {
        if (!Session.OnProgressLine)
            return;
        // A size of 0 would divide by zero, so such a file shows its name alone. Otherwise 50 of
        // 200 bytes gives 25%, and 300 of 200, when more arrives than was announced, is held at
        // 100%.
        const QString line = Size > 0
                                 ? SafeFormat(Tr("Copying: %s (%d%%)"), Name, std::min<int64_t>(Done * 100 / Size, 100))
                                 : Tr("Copying") + QStringLiteral(": ") + Name;
        Session.OnProgressLine(Spaces(4) + line);
    };
    run.DestDrive = Session.DestDrive;
    const TDeviceRunResult result = run.BackupSelectedFolders();
    // Handed back so that the next copy starts from the drive this run recorded; if the run
    // throws, the session keeps its earlier value.
    Session.DestDrive = run.DestDrive;
    TCopyOutcome outcome;
    outcome.Copied = result.Copied;
    outcome.Failed = result.Failed;
    outcome.Stopped = result.Stopped;
    return outcome;
}

} // namespace

TPortableSession::TPortableSession()
    : CopyFolders(CopyWithDeviceRun), FManager(std::make_unique<TPortableDeviceManager>())
{
    // OnLogLine is looked up at each line, so the owner can set it after construction. The indent
    // becomes leading spaces only here, on the way to the callback.
    FLog.OnLogLine = [this](const QString& Text, int Indent) {
        if (OnLogLine)
            OnLogLine(Spaces(Indent) + Text);
    };
}

void TPortableSession::ClearLog()
{
    FLog.ClearLog();
    if (OnLogCleared)
        OnLogCleared();
}

void TPortableSession::SetBusy(bool Busy)
{
    if (FBusy == Busy)
        return;
    // Set before the callback, so a handler that asks Busy() already gets the new value. The flag
    // does not count nested calls: the first SetBusy(false) ends the busy state.
    FBusy = Busy;
    if (OnBusyChanged)
        OnBusyChanged(Busy);
}

int TPortableSession::RefreshDeviceList(const QString& FirstLine)
{
    // The list may no longer hold the open device: nothing refers to it any more until one is selected.
    FDevice = nullptr;
    FTreeErrors = false;
    ClearLog();
    if (!FirstLine.isEmpty())
        AddLogLine(FirstLine, 0);
    AddLogLine(Tr("Loading device list"), 2);
    FManager->Refresh();
    const int count = static_cast<int>(FManager->DeviceCount());
    AddLogLine(FormatCountText(Tr("No portable device found"), Tr("1 portable device found"),
                               Tr("%u portable devices found"), count, false),
               4);
    return count;
}

TPortableDevice* TPortableSession::SelectDevice(int Index)
{
    // GetDevice closes the open device first, so the old pointer must go before the call; when
    // opening throws, the session is left without a device.
    FDevice = nullptr;
    FTreeErrors = false;
    TPortableDevice* device = FManager->GetDevice(Index);
    if (!device)
        return nullptr;
    // Must be set before ReadDeviceTree, which takes the device from this field.
    FDevice = device;
    AddLogLine(Tr("Selected: ") + VisibleName(device->DeviceName()), 2);
    ReadDeviceTree(true);
    return device;
}

void TPortableSession::ReadDeviceTree(bool ListErrors)
{
    TPortableDeviceContent* content = FDevice->Content();
    SetBusy(true);
    AddLogLine(Tr("Reading the directory structure"), 2);
    const QString countFormat = Tr("%u objects found");
    const auto progress = [&](int Count) {
        if (OnProgressLine)
            OnProgressLine(Spaces(4) + SafeFormat(countFormat, Count));
    };
    progress(0);
    try {
        content->Refresh([&](int Index, const QString&) {
            // Reports at index 0, 10, 20 and so on, to spare the window an update for each object;
            // the exact total follows as a log line after the read.
            if (Index % 10 == 0)
                progress(Index);
        });
    } catch (...) {
        // Busy is cleared before the exception goes on, since the window would otherwise keep its
        // actions disabled.
        SetBusy(false);
        throw;
    }
    SetBusy(false);
    AddLogLine(SafeFormat(countFormat, content->ObjectCount()), 4);
    AddLogLine(SafeFormat(Tr("%u directories found"), content->FolderCount()), 4);
    const TErrorList& errors = content->ErrorObjects();
    // Recorded even when ListErrors is false, so TreeErrors() also tells of a task device's read,
    // whose errors are not logged.
    FTreeErrors = errors.Count() > 0;
    if (!ListErrors || !FTreeErrors)
        return;
    AddLogLine(QStringLiteral("* ") + Tr("Errors occurred when reading the directory structure") + u':', 0);
    for (int i = 0; i < errors.Count(); ++i) {
        // The lookup can give nullptr; the line then shows the id with an empty name.
        const TPortableDeviceObject* object = content->GetObjectByID(errors.ObjectId(i));
        AddLogLine(SafeFormat(Tr("Object \"%s\" (%s): %s"), VisibleName(errors.ObjectId(i)),
                              object ? VisibleName(object->DisplayName()) : QString(),
                              SystemErrorMsg(static_cast<int32_t>(errors.GetErrorCode(i)))),
                   4);
    }
}

bool TPortableSession::OpenTaskDevice(const QString& DeviceName)
{
    FDevice = nullptr;
    TPortableDevice* device = FManager->GetDeviceByName(DeviceName);
    if (!device)
        return false;
    FDevice = device;
    AddLogLine(Tr("Selected: ") + VisibleName(device->DeviceName()), 2);
    ReadDeviceTree(false);
    // A device that shows nothing but itself (a locked phone) is not ready yet.
    if (device->Content()->ObjectCount() > 1)
        return true;
    // Only the session's pointer is dropped; the manager keeps the device open until its next
    // GetDevice call, which a retry makes.
    FDevice = nullptr;
    return false;
}

bool TPortableSession::LoadDeviceTask(const QString& FileName, TDeviceTask& Task, QList<int>& Folders, QString& Error)
{
    Folders.clear();
    // Work goes on in a copy, so the caller's Task stays unchanged on a false return or an
    // exception and is replaced only at the end.
    TDeviceTask task = Task;
    QString damage;
    QString slotNote;
    if (!ReadDeviceTask(FileName, task, Error, &damage, &slotNote))
        return false;
    if (!damage.isEmpty())
        AddLogLine(QStringLiteral("  *** ") + damage, 0);
    if (!slotNote.isEmpty())
        AddLogLine(QStringLiteral("  * ") + slotNote, 0);
    while (!OpenTaskDevice(task.DeviceName)) {
        if (!AskDeviceNotReady || !AskDeviceNotReady(task.DeviceName)) {
            Error = SafeFormat(Tr("Portable device \"%s\" is not ready!"), task.DeviceName);
            return false;
        }
        // The name is searched in the manager's last list, so a device connected meanwhile is
        // found only after this refresh.
        RefreshDeviceList();
    }
    // Every stored folder that the device still has, at any depth; others are passed over.
    const TPortableDeviceContent* content = FDevice->Content();
    // Paths match ignoring case, so "Card\DCIM" and "card\dcim" can lead to the same object; the
    // Contains test keeps its index from being added twice. A path that now leads to a file is
    // skipped.
    for (const QString& path : task.Folders) {
        const TPortableDeviceObject* object = content->GetObjectByPath(path);
        if (object && (object->ObjectType() == otRoot || object->ObjectType() == otFolder) &&
            !Folders.contains(object->Index()))
            Folders.append(object->Index());
    }
    Task = task;
    return true;
}

TCopyOutcome TPortableSession::RunCopy(const TCopyJob& Job)
{
    TCopyOutcome outcome;
    // Preset so that the early return below, with nothing copied and nothing failed, does not
    // count as success.
    outcome.Stopped = true;
    if (!CopyFolders || !Job.Device)
        return outcome;
    SetBusy(true);
    try {
        outcome = CopyFolders(*this, Job);
    } catch (const EQvError& e) {
        // The assignment never took place, so the counts stay 0 whatever was copied before the
        // error; Stopped is what marks the run as unsuccessful.
        AddLogLine(QStringLiteral("  *** ") + OneLine(e.Message()), 0);
        outcome.Stopped = true;
    }
    SetBusy(false);
    return outcome;
}

int TPortableSession::RunUnattended(const QString& TaskFile, const QString& SettingsDir, TDeviceTask& Task)
{
    const auto fail = [&](const QString& Message) {
        WriteToStdErr(Message);
        AddLogLine(QStringLiteral("  *** ") + OneLine(Message), 0);
    };
    int status = usDone;
    QList<int> folders;
    QString error;
    bool loaded = false;
    try {
        RefreshDeviceList(TDeviceCopyRun::HeaderLine());
        loaded = LoadDeviceTask(TaskFile, Task, folders, error);
    } catch (const EQvError& e) {
        // A device error ends up in the same text as a failed load; loaded is still false, so both
        // take the branch below.
        error = e.Message();
    }
    if (!loaded) {
        fail(error);
        status = usTaskNotLoaded;
    } else {
        BeginUnattended(TaskFile);
        // FDevice is set here, because LoadDeviceTask returns true only with its device open.
        const TCopyOutcome outcome = RunCopy({FDevice, folders, Task.Destination, Task.Settings});
        EndUnattended();
        if (!outcome.Succeeded())
            status = usFilesFailed;
    }
    // Reached after a failed load too, so the log file also records why nothing was copied.
    // Failing to save it is reported but leaves the status as it is.
    if (!FLog.SaveLogFile(SettingsDir, TaskFile, error))
        WriteToStdErr(error);
    return status;
}

} // namespace QvPortable
