#pragma once

// Portable devices: phones, cameras and media cards that the device backup lists, opens and reads. Here a
// device is a mounted folder:
//
// - MTP and PTP devices that gvfs mounts below "$XDG_RUNTIME_DIR/gvfs/", in folders named like
//   "mtp:host=Maker_Model_SERIAL" or "gphoto2:host=Maker_Model_SERIAL" (the host percent-encoded). The folder's
//   sub-folders are the device's storages. Maker, model and serial number come from the host; where a USB
//   device in sysfs has that serial number, its own manufacturer and product texts are taken instead, since
//   the host writes blanks as "_" and cannot tell where the maker's name ends.
// - Removable media that UDisks mounts at /media/$USER/LABEL or /run/media/$USER/LABEL (from the mount table,
//   platform/MountTable.h, when the disk reports removable media or sits on a USB bus). The mount is the one
//   storage, named like the device by the file system's label, else by the mount point's last name.
// - Folder-backed test devices, when the environment variable QV_TEST_DEVICES names any: a list of folders
//   separated by ":". Then only these are devices, so that tests never meet the machine's devices. Each
//   folder's sub-folders are its storages, and its description file "device.ini" (optional) is an ini file
//   with one section "[Device]" and the keys Name (the friendly name; default the folder's last name),
//   Manufacturer, Model, SerialNumber, Description, Firmware, Protocol (texts) and PowerSource, PowerLevel,
//   DeviceType (numbers, default 0; PowerSource and PowerLevel default PowerUnknown).
//
// A device's id is its folder. Its objects are the folders and files below it: the object "DEVICE" stands for
// the device itself, a storage's id is its name, and the id of any other object is its parent's id, "/" and its
// own name (exact case). Children are listed sorted by name, so that runs over the same device log in the same
// order. A file name that is not valid UTF-8 is listed with its other bytes written as "\xNN" and marked
// UnreadableName: such an object cannot be listed or read.
//
// Nothing below a device's folder is reached through a symbolic link, even when the device changes while it
// is read: a link is listed as an object of kind Other, as are FIFOs, sockets and device nodes, which are never
// read; and listing or opening an object whose path holds a link, at any level below the device's folder, gives
// 5 (access denied).
//
// Error codes are the suite's (platform/WinErrors.h). Tests install a backend of their own through
// PortableDevices::Install, or name test devices in QV_TEST_DEVICES.

#include "platform/FileAttributes.h"
#include "platform/OpenFolder.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// The power source and power level of a device that does not tell them (a camera, a mounted card).
constexpr uint32_t PowerUnknown = 0xFFFFFFFF;

// What a device tells about itself before it is opened. Texts are empty, the power PowerUnknown and other numbers
// 0 where it does not tell.
struct TPortableDeviceInfo
{
    QString Id;
    QString FriendlyName;
    QString Manufacturer;
    QString Description;
    QString Model;
    QString SerialNumber;
    QString Firmware;
    QString Protocol;                    // "MTP", "PTP" or "MSC" (mass storage)
    uint32_t PowerSource = PowerUnknown; // 0 battery, 1 external
    uint32_t PowerLevel = PowerUnknown;  // percent
    uint32_t DeviceType = 0;             // 0 generic, 1 camera, 2 media player, 3 phone, ...
};

enum class TDeviceObjectKind { Storage, Folder, File, Other };

// One object of an open device as its parent's listing gives it.
struct TDeviceObjectRecord
{
    QString Id;
    QString ParentId;
    QString Name;
    QString OriginalName; // the file name the object was stored under
    TDeviceObjectKind Kind = TDeviceObjectKind::Other;
    uint64_t Size = 0;           // bytes of a file
    TFileTime LastWriteTime = 0; // 0 when the device does not tell
    TFileTime CreationTime = 0;  // 0 when the device does not tell
    // Who may use a folder or storage, where the device tells it: a copy of it is made no more open.
    std::optional<TOpenFolder::TAccess> Access;
    // The device's name for the object is no text: Name shows it as well as it can, and the object can neither
    // be listed nor read.
    bool UnreadableName = false;
};

// The id of the object that stands for the device itself; its children are the storages.
inline const QString DeviceObjectId = QStringLiteral("DEVICE");

// An open device. Children and OpenRead may be called from any thread, one call at a time.
class TDeviceSession
{
public:
    virtual ~TDeviceSession() = default;
    // Records := the objects directly below ObjectId, sorted by name. 0 or the error code of the listing.
    virtual int Children(const QString& ObjectId, QList<TDeviceObjectRecord>& Records) = 0;
    // Opens the data of the file ObjectId for reading. 0 with Stream open and BufferSize (the transfer size the
    // device prefers, never 0) set, or the error code with Stream empty.
    virtual int OpenRead(const QString& ObjectId, std::shared_ptr<QIODevice>& Stream, uint32_t& BufferSize) = 0;
};

class TDeviceBackend
{
public:
    virtual ~TDeviceBackend() = default;
    // The devices attached now.
    virtual QList<TPortableDeviceInfo> Devices() = 0;
    // Opens the device DeviceId. 0 with Session set, or the error code (1167, not connected, for a device that
    // is gone).
    virtual int Open(const QString& DeviceId, std::unique_ptr<TDeviceSession>& Session) = 0;
};

// The machine's devices as described above. SysRoot prefixes the sysfs paths it reads (tests build such a tree
// in a folder).
class TLinuxDeviceBackend : public TDeviceBackend
{
public:
    explicit TLinuxDeviceBackend(const QString& SysRoot = QString());
    QList<TPortableDeviceInfo> Devices() override;
    int Open(const QString& DeviceId, std::unique_ptr<TDeviceSession>& Session) override;

private:
    QString FSysRoot;
};

class PortableDevices
{
public:
    // The installed backend's devices and sessions, else the machine's.
    static QList<TPortableDeviceInfo> Devices();
    static int Open(const QString& DeviceId, std::unique_ptr<TDeviceSession>& Session);
    // Backend replaces the machine's devices until the returned backend is installed again; nullptr stands for
    // the machine's. The caller keeps ownership.
    static TDeviceBackend* Install(TDeviceBackend* Backend);
};
