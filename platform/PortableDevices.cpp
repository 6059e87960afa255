#include "platform/PortableDevices.h"

#include "platform/FileHandles.h"
#include "platform/FolderListing.h"
#include "platform/MemIniFile.h"
#include "platform/MountTable.h"
#include "platform/NativePath.h"
#include "platform/ProcessInfo.h"
#include "platform/WinErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

TDeviceBackend* InstalledBackend = nullptr;

// Reads from a device go in blocks of this size; large enough for a USB transfer to run at full speed.
constexpr uint32_t ReadBufferSize = 256 * 1024;

const QString DescriptionFileName = QStringLiteral("device.ini");
const QString DescriptionSection = QStringLiteral("Device");

// A device as discovery finds it: its facts and where its objects lie.
struct TFoundDevice
{
    TPortableDeviceInfo Info;
    // With a storage name the folder is that one storage (a mounted medium); else its sub-folders are storages.
    QString StorageName;
};

QString Folder(const TFoundDevice& Device)
{
    return Device.Info.Id;
}

QString LastName(const QString& Path)
{
    return QFileInfo(Path).fileName();
}

QString ReadTrimmed(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(4096)).trimmed();
}

uint32_t ReadNumber(const TMemIniFile& Ini, const char* Key, uint32_t Default = 0)
{
    if (!Ini.ValueExists(DescriptionSection, QLatin1String(Key)))
        return Default;
    return static_cast<uint32_t>(std::max(0, Ini.ReadInteger(DescriptionSection, QLatin1String(Key), 0)));
}

QList<TFoundDevice> TestDevices(const QString& List)
{
    QList<TFoundDevice> devices;
    for (const QString& entry : List.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QString folder = QDir::cleanPath(QDir(entry).absolutePath());
        if (!QFileInfo(folder).isDir())
            continue;
        const TMemIniFile ini(folder + u'/' + DescriptionFileName);
        const auto text = [&ini](const char* Key) { return ini.ReadString(DescriptionSection, Key, QString()); };
        TFoundDevice device;
        device.Info.Id = folder;
        device.Info.FriendlyName = ini.ReadString(DescriptionSection, QStringLiteral("Name"), LastName(folder));
        device.Info.Manufacturer = text("Manufacturer");
        device.Info.Model = text("Model");
        device.Info.SerialNumber = text("SerialNumber");
        device.Info.Description = text("Description");
        device.Info.Firmware = text("Firmware");
        device.Info.Protocol = text("Protocol");
        device.Info.PowerSource = ReadNumber(ini, "PowerSource", PowerUnknown);
        device.Info.PowerLevel = ReadNumber(ini, "PowerLevel", PowerUnknown);
        device.Info.DeviceType = ReadNumber(ini, "DeviceType");
        devices.append(device);
    }
    return devices;
}

// The manufacturer and product texts of the USB device with serial number Serial; false when sysfs has none.
bool UsbDeviceTexts(const QString& SysRoot, const QString& Serial, QString& Manufacturer, QString& Product)
{
    const QString base = SysRoot + QStringLiteral("/sys/bus/usb/devices");
    QStringList names;
    if (Serial.isEmpty() || FolderListing::ReadNames(base, names) != WinError::Success)
        return false;
    names.sort();
    for (const QString& name : names) {
        const QString folder = base + u'/' + name;
        if (ReadTrimmed(folder + QStringLiteral("/serial")) != Serial)
            continue;
        Manufacturer = ReadTrimmed(folder + QStringLiteral("/manufacturer"));
        Product = ReadTrimmed(folder + QStringLiteral("/product"));
        return true;
    }
    return false;
}

// A gvfs folder name "mtp:host=Maker_Model_SERIAL[,key=value...]" (or "gphoto2:..."); false for other mounts.
bool ParseGvfsName(const QString& Name, QString& Protocol, QString& Host)
{
    const qsizetype colon = Name.indexOf(u':');
    if (colon < 0)
        return false;
    const QString scheme = Name.first(colon);
    if (scheme == QLatin1String("mtp"))
        Protocol = QStringLiteral("MTP");
    else if (scheme == QLatin1String("gphoto2"))
        Protocol = QStringLiteral("PTP");
    else
        return false;
    // The values are percent-encoded, so "," and "=" inside them are not separators.
    for (const QString& pair : Name.sliced(colon + 1).split(u',')) {
        if (pair.startsWith(QLatin1String("host="))) {
            Host = QUrl::fromPercentEncoding(pair.sliced(5).toUtf8());
            return !Host.isEmpty();
        }
    }
    return false;
}

QList<TFoundDevice> GvfsDevices(const QString& SysRoot)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QList<TFoundDevice> devices;
    QStringList names;
    if (runtime.isEmpty() || FolderListing::ReadNames(runtime + QStringLiteral("/gvfs"), names) != WinError::Success)
        return devices;
    names.sort();
    for (const QString& name : names) {
        TFoundDevice device;
        QString host;
        if (!ParseGvfsName(name, device.Info.Protocol, host))
            continue;
        device.Info.Id = runtime + QStringLiteral("/gvfs/") + name;
        if (!QFileInfo(device.Info.Id).isDir())
            continue;
        // gvfs writes blanks as "_": the first part is the maker, the last the serial number, the rest the model.
        // An older gvfs names the device by its USB bus address ("[usb:001,004]"), which stays the name.
        const QStringList parts = host.split(u'_');
        device.Info.FriendlyName = host;
        if (parts.size() >= 3) {
            device.Info.Manufacturer = parts.first();
            device.Info.SerialNumber = parts.last();
            device.Info.Model = parts.mid(1, parts.size() - 2).join(u' ');
            device.Info.FriendlyName = device.Info.Model;
        }
        QString manufacturer, product;
        if (UsbDeviceTexts(SysRoot, device.Info.SerialNumber, manufacturer, product)) {
            if (!manufacturer.isEmpty())
                device.Info.Manufacturer = manufacturer;
            if (!product.isEmpty())
                device.Info.Model = device.Info.FriendlyName = product;
        }
        if (device.Info.Protocol == QLatin1String("PTP"))
            device.Info.DeviceType = 1; // camera
        devices.append(device);
    }
    return devices;
}

QList<TFoundDevice> RemovableMedia()
{
    const QString user = ProcessInfo::UserName();
    if (user.isEmpty())
        return {};
    const QStringList parents = {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user};
    const QList<TMountEntry> entries = MountTable::Mounts();
    QList<TFoundDevice> devices;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TMountEntry& entry = entries[i];
        if (!(entry.Removable || entry.Usb) || !parents.contains(QFileInfo(entry.MountPoint).path()) ||
            MountTable::IndexOfMount(entries, entry.MountPoint) != i)
            continue;
        TFoundDevice device;
        device.Info.Id = entry.MountPoint;
        device.Info.FriendlyName = entry.Label.trimmed().isEmpty() ? LastName(entry.MountPoint) : entry.Label.trimmed();
        device.Info.Protocol = QStringLiteral("MSC");
        device.StorageName = device.Info.FriendlyName;
        devices.append(device);
    }
    return devices;
}

QList<TFoundDevice> FindDevices(const QString& SysRoot)
{
    if (qEnvironmentVariableIsSet("QV_TEST_DEVICES"))
        return TestDevices(qEnvironmentVariable("QV_TEST_DEVICES"));
    return GvfsDevices(SysRoot) + RemovableMedia();
}

// A descriptor that is closed when it goes.
class TDescriptor
{
public:
    explicit TDescriptor(int Fd = -1) : FFd(Fd) {}
    ~TDescriptor() { Reset(-1); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }
    void Reset(int Fd)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = Fd;
    }

private:
    int FFd;
};

// Opens the entry Parts below the folder Root with Flags; without Parts, Root itself (FileHandles::OpenBelow). No
// symbolic link below Root is followed, whatever changes on the device meanwhile: a folder or entry that is one
// gives 5 (access denied). 0 with Fd set, or the error code.
int OpenBelow(const QString& Root, const QList<QByteArray>& Parts, int Flags, TDescriptor& Fd)
{
    int handle = -1;
    const int rc = FileHandles::OpenBelow(Root, Parts, Flags, handle);
    Fd.Reset(handle);
    return rc == WinError::StoppedOnSymlink ? WinError::AccessDenied : rc;
}

// The file name Name as a text: itself when it is valid UTF-8, else its valid sequences with every other byte
// written as "\xNN".
QString NameText(const QByteArray& Name)
{
    QString text;
    for (qsizetype i = 0; i < Name.size();) {
        // The sequence that the lead byte announces; one that does not decode shows its lead byte only.
        const auto lead = static_cast<uchar>(Name[i]);
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const QByteArray sequence = Name.mid(i, length);
        const QString decoded = QString::fromUtf8(sequence);
        if (decoded.toUtf8() == sequence) {
            text += decoded;
            i += sequence.size();
        } else {
            text += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, u'0');
            ++i;
        }
    }
    return text;
}

// What the listing needs to know of the entry Name of the folder Dir (AT_FDCWD: Name is a path); false when it is
// gone.
bool ReadEntry(int Dir, const QByteArray& Name, TDeviceObjectRecord& Record)
{
    struct statx st;
    if (statx(Dir, Name.constData(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_GID | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
        return false;
    if (S_ISDIR(st.stx_mode) && (st.stx_mask & (STATX_MODE | STATX_GID)) == (STATX_MODE | STATX_GID))
        Record.Access = TOpenFolder::TAccess{st.stx_mode & 07777u, st.stx_gid};
    if (S_ISDIR(st.stx_mode))
        Record.Kind = TDeviceObjectKind::Folder;
    else if (S_ISREG(st.stx_mode))
        Record.Kind = TDeviceObjectKind::File;
    else
        Record.Kind = TDeviceObjectKind::Other;
    if (Record.Kind == TDeviceObjectKind::File)
        Record.Size = st.stx_size;
    const auto toFileTime = [](const statx_timestamp& t) {
        return FileTimeFromTimespec(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
    };
    Record.LastWriteTime = toFileTime(st.stx_mtime);
    Record.CreationTime = (st.stx_mask & STATX_BTIME) != 0 ? toFileTime(st.stx_btime) : 0;
    return true;
}

// The entries of the open folder Folder (closed when done) as objects below ParentId, sorted by name; with
// Storages only its sub-folders, as storages. 0 or the error code of the listing.
int ReadFolder(TDescriptor& Folder, const QString& ParentId, bool Storages, QList<TDeviceObjectRecord>& Records)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(Folder.Get()), ::closedir);
    if (dir == nullptr)
        return LastWinError();
    Folder.Release();
    for (errno = 0; const dirent* entry = ::readdir(dir.get()); errno = 0) {
        const QByteArray name(entry->d_name);
        TDeviceObjectRecord record;
        // An entry removed since the folder was read is no longer an object.
        if (name == "." || name == ".." || !ReadEntry(::dirfd(dir.get()), name, record))
            continue;
        if (Storages) {
            // Only the device folder's sub-folders are storages; its description file is none.
            if (record.Kind != TDeviceObjectKind::Folder)
                continue;
            record.Kind = TDeviceObjectKind::Storage;
        }
        record.Name = record.OriginalName = NameText(name);
        // Such a name leads nowhere when it is turned back into the file's name.
        record.UnreadableName = record.Name.toUtf8() != name;
        record.Id = ParentId == DeviceObjectId ? record.Name : ParentId + u'/' + record.Name;
        record.ParentId = ParentId;
        Records.append(record);
    }
    if (errno != 0) {
        const int error = LastWinError();
        Records.clear();
        return error;
    }
    std::sort(Records.begin(), Records.end(),
              [](const TDeviceObjectRecord& A, const TDeviceObjectRecord& B) { return A.Name < B.Name; });
    return WinError::Success;
}

class TFolderDeviceSession : public TDeviceSession
{
public:
    explicit TFolderDeviceSession(TFoundDevice Device) : FDevice(std::move(Device)) {}

    int Children(const QString& ObjectId, QList<TDeviceObjectRecord>& Records) override
    {
        Records.clear();
        if (ObjectId == DeviceObjectId && !FDevice.StorageName.isEmpty()) {
            TDeviceObjectRecord storage;
            if (!ReadEntry(AT_FDCWD, NativePath(Folder(FDevice)), storage))
                return WinError::DeviceNotConnected;
            storage.Id = storage.Name = storage.OriginalName = FDevice.StorageName;
            storage.ParentId = DeviceObjectId;
            storage.Kind = TDeviceObjectKind::Storage;
            Records.append(storage);
            return WinError::Success;
        }
        QList<QByteArray> parts;
        if (!PartsOf(ObjectId, parts))
            return WinError::FileNotFound;
        TDescriptor folder;
        if (const int error = OpenBelow(Folder(FDevice), parts, O_RDONLY | O_DIRECTORY, folder);
            error != WinError::Success)
            return ObjectId == DeviceObjectId && error == WinError::FileNotFound ? WinError::DeviceNotConnected : error;
        return ReadFolder(folder, ObjectId, ObjectId == DeviceObjectId, Records);
    }

    int OpenRead(const QString& ObjectId, std::shared_ptr<QIODevice>& Stream, uint32_t& BufferSize) override
    {
        Stream.reset();
        BufferSize = ReadBufferSize;
        QList<QByteArray> parts;
        if (ObjectId == DeviceObjectId || !PartsOf(ObjectId, parts))
            return WinError::FileNotFound;
        // Without O_NONBLOCK a FIFO put in a file's place would hold the reader until a writer comes.
        TDescriptor fd;
        if (const int error = OpenBelow(Folder(FDevice), parts, O_RDONLY | O_NONBLOCK, fd); error != WinError::Success)
            return error;
        struct stat st
        {
        };
        if (::fstat(fd.Get(), &st) != 0)
            return LastWinError();
        if (!S_ISREG(st.st_mode))
            return WinError::AccessDenied;
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        auto file = std::make_shared<QFile>();
        if (!file->open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return WinError::OpenFailed;
        fd.Release();
        Stream = std::move(file);
        return WinError::Success;
    }

private:
    // The file names of the object ObjectId below the device's folder; false for an id that names no place
    // below the device.
    bool PartsOf(const QString& ObjectId, QList<QByteArray>& Parts) const
    {
        Parts.clear();
        if (ObjectId == DeviceObjectId)
            return true;
        QStringList names = ObjectId.split(u'/');
        for (const QString& name : names) {
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                return false;
        }
        if (!FDevice.StorageName.isEmpty()) {
            if (names.first() != FDevice.StorageName)
                return false;
            names.removeFirst();
        }
        for (const QString& name : names)
            Parts.append(NativePath(name));
        return true;
    }

    TFoundDevice FDevice;
};

TLinuxDeviceBackend& MachineBackend()
{
    static TLinuxDeviceBackend backend;
    return backend;
}

TDeviceBackend& Backend()
{
    return InstalledBackend != nullptr ? *InstalledBackend : MachineBackend();
}

} // namespace

TLinuxDeviceBackend::TLinuxDeviceBackend(const QString& SysRoot) : FSysRoot(SysRoot) {}

QList<TPortableDeviceInfo> TLinuxDeviceBackend::Devices()
{
    QList<TPortableDeviceInfo> devices;
    for (const TFoundDevice& device : FindDevices(FSysRoot))
        devices.append(device.Info);
    return devices;
}

int TLinuxDeviceBackend::Open(const QString& DeviceId, std::unique_ptr<TDeviceSession>& Session)
{
    Session.reset();
    for (const TFoundDevice& device : FindDevices(FSysRoot)) {
        if (device.Info.Id == DeviceId) {
            Session = std::make_unique<TFolderDeviceSession>(device);
            return WinError::Success;
        }
    }
    return WinError::DeviceNotConnected;
}

QList<TPortableDeviceInfo> PortableDevices::Devices()
{
    return Backend().Devices();
}

int PortableDevices::Open(const QString& DeviceId, std::unique_ptr<TDeviceSession>& Session)
{
    return Backend().Open(DeviceId, Session);
}

TDeviceBackend* PortableDevices::Install(TDeviceBackend* Backend)
{
    return std::exchange(InstalledBackend, Backend);
}
