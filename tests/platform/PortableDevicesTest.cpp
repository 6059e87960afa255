/*
 * Drives TLinuxDeviceBackend and the sessions it opens against folder trees built in temporary
 * folders. The first tests cover discovery: environment variables point the backend at gvfs
 * folders, a fake mount table or a list of test devices, and Devices() is compared with the
 * expected list. The FolderDeviceTest cases then go from an id through Open() to a session, and
 * use Children() and OpenRead() on a small tree that stands for a phone. Many of them change that
 * tree while the session is open, to check what it answers about entries that were swapped, locked
 * or removed. The environment has to be set before the backend is asked.
 */
#include "platform/PortableDevices.h"

#include "platform/ProcessInfo.h"
#include "platform/WinErrors.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestDevices.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the order of the records, so a comparison of the joined names checks the sorting as well
// as the content.
QStringList Names(const QList<TDeviceObjectRecord>& Records)
{
    QStringList names;
    for (const TDeviceObjectRecord& record : Records)
        names << record.Name;
    return names;
}

// gvfs's folders in a runtime folder of the test's own, with a sysfs tree that knows one of the phones; the
// machine's removable media are replaced by an empty mount table.
TEST(PortableDevices, FindsGvfsDevicesAndTakesSysfsNames)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The gvfs folders are found through this variable, while the backend's constructor argument
    // is the root under which it looks for "/sys". Both point at the same temporary folder here.
    const TScopedEnvVar runtimeVar("XDG_RUNTIME_DIR", runtime.path());
    const TScopedEnvVar testDevices("QV_TEST_DEVICES", std::nullopt);
    TFakeMountTable mounts;
    // Two mtp mounts and one gphoto2 mount should come out as devices. The sftp mount lies in the
    // same gvfs folder but is no portable device, so it is missing from the expected list.
    for (const char* name : {"mtp:host=SAMSUNG_Galaxy_S10_R58M123", "gphoto2:host=Nikon_DSC_D3200_000004711",
                             "mtp:host=%5Busb%3A003%2C005%5D", "sftp:host=server,user=me", "mtp:host=Gone_File_1"})
        ASSERT_TRUE(QDir().mkpath(runtime.path() + "/gvfs/" + name));
    // A mount whose folder is not one (a broken FUSE entry) is no device.
    ASSERT_TRUE(QDir(runtime.path() + "/gvfs").rmdir("mtp:host=Gone_File_1"));
    // A plain file takes the place of the removed folder, so the name is still found when gvfs is
    // listed and the entry has to be rejected for not being a folder.
    WriteText(runtime.path() + "/gvfs/mtp:host=Gone_File_1", "");
    // The serial links this USB entry to the mount whose name ends in "_R58M123". Maker and model
    // then come from sysfs: "Samsung Electronics" replaces the "SAMSUNG" of the folder name, and
    // the line ends are cut off.
    WriteText(runtime.path() + "/sys/bus/usb/devices/1-2/serial", "R58M123\n");
    WriteText(runtime.path() + "/sys/bus/usb/devices/1-2/manufacturer", "Samsung Electronics\n");
    WriteText(runtime.path() + "/sys/bus/usb/devices/1-2/product", "Galaxy S10\n");
    // A second USB device whose serial fits none of the mounts; its presence must not disturb the
    // match.
    WriteText(runtime.path() + "/sys/bus/usb/devices/1-3/serial", "other\n");

    const QList<TPortableDeviceInfo> devices = TLinuxDeviceBackend(runtime.path()).Devices();
    struct Case
    {
        // The gphoto2 row has no sysfs entry, so its fields come from the folder name:
        // "Nikon_DSC_D3200_000004711" splits into maker "Nikon", model "DSC D3200" and serial
        // "000004711". The "%5Busb%3A003%2C005%5D" row holds just a percent-encoded bus address,
        // which decodes to "[usb:003,005]" and serves as the name while maker, model and serial
        // stay empty.
        const char* folder;
        const char* name;
        const char* maker;
        const char* model;
        const char* serial;
        const char* protocol;
        uint32_t type;
    };
    // Sorted by folder name.
    const Case cases[] = {
        {"gphoto2:host=Nikon_DSC_D3200_000004711", "DSC D3200", "Nikon", "DSC D3200", "000004711", "PTP", 1},
        {"mtp:host=%5Busb%3A003%2C005%5D", "[usb:003,005]", "", "", "", "MTP", 0},
        {"mtp:host=SAMSUNG_Galaxy_S10_R58M123", "Galaxy S10", "Samsung Electronics", "Galaxy S10", "R58M123", "MTP", 0},
    };
    // Has to stop the test on a mismatch, because the loop runs to the size of devices and a
    // longer list would index past the end of cases.
    ASSERT_EQ(devices.size(), std::size(cases));
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const Case& c = cases[i];
        const TPortableDeviceInfo& d = devices[i];
        EXPECT_EQ(d.Id, runtime.path() + "/gvfs/" + c.folder);
        EXPECT_EQ(d.FriendlyName, c.name) << c.folder;
        EXPECT_EQ(d.Manufacturer, c.maker) << c.folder;
        EXPECT_EQ(d.Model, c.model) << c.folder;
        EXPECT_EQ(d.SerialNumber, c.serial) << c.folder;
        EXPECT_EQ(d.Protocol, c.protocol) << c.folder;
        EXPECT_EQ(d.DeviceType, c.type) << c.folder;
    }

    // Without a runtime folder there are no gvfs mounts.
    const TScopedEnvVar noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // The folders are still there and the same root is passed, so the empty result shows that the
    // root does not stand in for the missing variable.
    EXPECT_TRUE(TLinuxDeviceBackend(runtime.path()).Devices().isEmpty());
}

TEST(PortableDevices, FindsRemovableMediaUnderTheUsersMediaFolders)
{
    // The name is part of the mount points that count, such as "/media/<user>/CAMERA", so the
    // paths below cannot be built without it.
    const QString user = ProcessInfo::UserName();
    if (user.isEmpty())
        GTEST_SKIP() << "this account has no user name";
    const TScopedEnvVar runtimeVar("XDG_RUNTIME_DIR", std::nullopt);
    const TScopedEnvVar testDevices("QV_TEST_DEVICES", std::nullopt);
    TFakeMountTable mounts;
    mounts.Add("/", "ext4", "system");
    // CAMERA is marked as removable and the stick below as USB: either mark alone is enough to
    // make a mount a device.
    mounts.Add("/media/" + user + "/CAMERA", "vfat", "CAMERA", "/dev/sdb1").Removable = true;
    // With an empty label the last folder of the mount point names the device, here "stick".
    mounts.Add("/run/media/" + user + "/stick", "exfat", "", "/dev/sdc1").Usb = true;
    mounts.Add("/media/" + user + "/INTERNAL", "ext4", "INTERNAL", "/dev/sda3");              // a fixed disk
    mounts.Add("/mnt/usb", "vfat", "OTHER", "/dev/sdd1").Usb = true;                          // not mounted by UDisks
    mounts.Add("/media/" + user + "/CAMERA/DCIM/x", "vfat", "INNER", "/dev/sde1").Usb = true; // not a user folder
    mounts.Add("/media/" + user + "/OLD", "vfat", "OLD", "/dev/sdf1").Usb = true;
    mounts.Add("/media/" + user + "/OLD", "vfat", "NEW", "/dev/sdg1").Usb = true; // hides OLD

    TLinuxDeviceBackend backend;
    const QList<TPortableDeviceInfo> devices = backend.Devices();
    QStringList found;
    for (const TPortableDeviceInfo& device : devices)
        found << device.Id + "=" + device.FriendlyName + "," + device.Protocol;
    // The devices keep the order of the mount table, unlike the gvfs ones, which are sorted. The
    // mount point used twice appears once, in the place of OLD but with the label of the later
    // mount, NEW.
    EXPECT_EQ(found.join(u' ').toStdString(),
              QString("/media/%1/CAMERA=CAMERA,MSC /run/media/%1/stick=stick,MSC /media/%1/OLD=NEW,MSC")
                  .arg(user)
                  .toStdString());

    // A medium taken out since the list was read is no longer connected.
    std::unique_ptr<TDeviceSession> session;
    // Entry 0 is the "/" mount, so index 1 is CAMERA.
    mounts.Entries.removeAt(1);
    // The same backend listed this medium a moment ago; Open() has to judge by the present state
    // and not by that list.
    EXPECT_EQ(backend.Open("/media/" + user + "/CAMERA", session), WinError::DeviceNotConnected);
    EXPECT_EQ(session, nullptr);
}

// A test device: storages as sub-folders, the description file beside them.
class FolderDeviceTest : public ::testing::Test
{
protected:
    // Builds two devices: Phone with a description and the storages Internal and Card, and Plain
    // with a single sub-folder and no description. The tests depend on the exact content, for
    // example on the nine bytes of b.jpg and on Card being empty.
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Device = Temp.path() + "/Phone";
        WriteText(Device + "/device.ini", "[Device]\nName=Test Phone\nManufacturer=Maker\nModel=Model X\n"
                                          "SerialNumber=0042\nFirmware=1.2\nPowerSource=1\nPowerLevel=80\n"
                                          "DeviceType=3\n");
        WriteText(Device + "/stray.txt", "not a storage");
        WriteBytes(Device + "/Internal/DCIM/b.jpg", "jpeg data");
        WriteBytes(Device + "/Internal/DCIM/a.txt", "");
        ASSERT_TRUE(QDir().mkpath(Device + "/Card"));
        ASSERT_TRUE(QDir().mkpath(Temp.path() + "/Plain/Only"));
    }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    // After a failure the result may be null, so the callers assert on it before they use it.
    std::unique_ptr<TDeviceSession> Open(const QString& Id)
    {
        std::unique_ptr<TDeviceSession> session;
        EXPECT_EQ(TLinuxDeviceBackend().Open(Id, session), WinError::Success) << qPrintable(Id);
        return session;
    }

    QTemporaryDir Temp;
    // The path of the phone's folder, which is also the id under which the backend lists and opens
    // it.
    QString Device;
};

TEST_F(FolderDeviceTest, TestDevicesReplaceTheMachinesAndReadTheirDescription)
{
    // The list is separated by colons. Of the three paths the middle one does not exist and is
    // passed over, which leaves Phone and Plain in the order given.
    const TScopedEnvVar testDevices("QV_TEST_DEVICES",
                                    Device + ":" + Temp.path() + "/missing:" + Temp.path() + "/Plain");
    const QList<TPortableDeviceInfo> devices = TLinuxDeviceBackend().Devices();
    ASSERT_EQ(devices.size(), 2);
    const TPortableDeviceInfo& phone = devices[0];
    EXPECT_EQ(phone.Id, Device);
    EXPECT_EQ(phone.FriendlyName, "Test Phone");
    EXPECT_EQ(phone.Manufacturer, "Maker");
    EXPECT_EQ(phone.Model, "Model X");
    // The serial number is text: read as a number, "0042" would lose its leading zeros.
    EXPECT_EQ(phone.SerialNumber, "0042");
    EXPECT_EQ(phone.Firmware, "1.2");
    EXPECT_EQ(phone.PowerSource, 1u);
    EXPECT_EQ(phone.PowerLevel, 80u);
    EXPECT_EQ(phone.DeviceType, 3u);
    // Without a description file the folder names the device.
    EXPECT_EQ(devices[1].FriendlyName, "Plain");
    EXPECT_EQ(devices[1].Manufacturer, "");
    // A device that does not tell its power has neither source nor level, not an empty battery.
    EXPECT_EQ(devices[1].PowerSource, PowerUnknown);
    EXPECT_EQ(devices[1].PowerLevel, PowerUnknown);
    EXPECT_EQ(devices[1].DeviceType, 0u);
}

TEST_F(FolderDeviceTest, ListsStoragesFoldersAndFiles)
{
    const TScopedEnvVar testDevices("QV_TEST_DEVICES", Device);
    const auto session = Open(Device);
    ASSERT_NE(session, nullptr);

    QList<TDeviceObjectRecord> records;
    // DeviceObjectId names the device itself, and its children are the storages.
    ASSERT_EQ(session->Children(DeviceObjectId, records), WinError::Success);
    // Sub-folders only, sorted: neither the description file nor a stray file is a storage.
    EXPECT_EQ(Names(records).join(u',').toStdString(), "Card,Internal");
    // An id is the path below the device's folder without a leading slash, so a storage's id
    // equals its name, and "Internal/DCIM/b.jpg" has the parent "Internal/DCIM".
    EXPECT_EQ(records[1].Id, "Internal");
    EXPECT_EQ(records[1].ParentId, DeviceObjectId);
    EXPECT_EQ(records[1].Kind, TDeviceObjectKind::Storage);

    // The list still holds the two storages from the call before; the exact match below shows that
    // Children() replaces the content instead of appending to it.
    ASSERT_EQ(session->Children("Internal/DCIM", records), WinError::Success);
    ASSERT_EQ(Names(records).join(u',').toStdString(), "a.txt,b.jpg");
    // Refers into records, so the list must not be filled again while jpg is in use.
    const TDeviceObjectRecord& jpg = records[1];
    EXPECT_EQ(jpg.Id, "Internal/DCIM/b.jpg");
    EXPECT_EQ(jpg.ParentId, "Internal/DCIM");
    EXPECT_EQ(jpg.OriginalName, "b.jpg");
    EXPECT_EQ(jpg.Kind, TDeviceObjectKind::File);
    EXPECT_EQ(jpg.Size, 9u);
    EXPECT_NE(jpg.LastWriteTime, 0u);

    std::shared_ptr<QIODevice> stream;
    uint32_t bufferSize = 0;
    ASSERT_EQ(session->OpenRead(jpg.Id, stream, bufferSize), WinError::Success);
    EXPECT_GT(bufferSize, 0u);
    EXPECT_EQ(stream->readAll(), "jpeg data");
}

TEST_F(FolderDeviceTest, SpecialEntriesAreNeitherWalkedNorRead)
{
    const TScopedEnvVar testDevices("QV_TEST_DEVICES", Device);
    const QString dcim = Device + "/Internal/DCIM";
    ASSERT_EQ(mkfifo(QFile::encodeName(dcim + "/fifo").constData(), 0600), 0);
    // The link points at the folder that contains the device, so a walk that followed it would
    // come back to the same link without end.
    ASSERT_TRUE(QFile::link(Temp.path(), dcim + "/loop"));
    const auto session = Open(Device);
    ASSERT_NE(session, nullptr);

    QList<TDeviceObjectRecord> records;
    ASSERT_EQ(session->Children("Internal/DCIM", records), WinError::Success);
    // Both special entries are listed, so the user can see them, but their kind Other keeps them
    // apart from files and folders.
    ASSERT_EQ(Names(records).join(u',').toStdString(), "a.txt,b.jpg,fifo,loop");
    EXPECT_EQ(records[2].Kind, TDeviceObjectKind::Other);
    EXPECT_EQ(records[3].Kind, TDeviceObjectKind::Other);

    std::shared_ptr<QIODevice> stream;
    uint32_t bufferSize = 0;
    // Opening the FIFO returns at once instead of waiting for a writer.
    EXPECT_EQ(session->OpenRead("Internal/DCIM/fifo", stream, bufferSize), WinError::AccessDenied);
    EXPECT_EQ(stream, nullptr);
    // Ids that would lead out of the device name nothing.
    for (const char* id : {"Internal/../../Plain", "../Phone/Internal", "Internal//DCIM", "/etc/passwd"}) {
        // These ids are refused for their form, whatever is on the disk: "Internal/../../Plain"
        // would reach an existing folder outside, "../Phone/Internal" would lead out and back in,
        // and "Internal//DCIM" has an empty part although the file system would accept it.
        EXPECT_EQ(session->OpenRead(id, stream, bufferSize), WinError::FileNotFound) << id;
        EXPECT_EQ(session->Children(id, records), WinError::FileNotFound) << id;
    }
}

// Links put in place of a file or a folder after the tree was read lead nowhere: neither the entry nor any
// folder on its way below the device is taken when it is a link. The device's own folder may be one.
TEST_F(FolderDeviceTest, LinksBelowTheDeviceAreNeverFollowed)
{
    const QString outside = Temp.path() + "/outside";
    WriteBytes(outside + "/b.jpg", "secret");
    const QString linkedDevice = Temp.path() + "/linked";
    // The session is opened through this link, while the changes below are made under the real
    // path. Both reach the same folder, which shows that a link is accepted for the device's own
    // folder.
    ASSERT_TRUE(QFile::link(Device, linkedDevice));
    const TScopedEnvVar testDevices("QV_TEST_DEVICES", linkedDevice);
    const auto session = Open(linkedDevice);
    ASSERT_NE(session, nullptr);

    const QString dcim = Device + "/Internal/DCIM";
    // The session is already open at this point, so it has to check for links at each access and
    // cannot rely on what it saw when it was opened.
    ASSERT_TRUE(QFile::remove(dcim + "/b.jpg"));
    ASSERT_TRUE(QFile::link(outside + "/b.jpg", dcim + "/b.jpg"));
    ASSERT_TRUE(QFile::link(outside, Device + "/Card/Sub"));
    ASSERT_TRUE(QFile::link(outside, Device + "/Storage"));
    struct Case
    {
        const char* id;
        bool folder; // the id names a folder, which is listed too
    };
    // The link sits at different depths: as the last part ("Internal/DCIM/b.jpg"), as a folder on
    // the way ("Card/Sub/b.jpg"), and directly below the device ("Storage").
    const Case cases[] = {{"Internal/DCIM/b.jpg", false},
                          {"Card/Sub/b.jpg", false},
                          {"Card/Sub", true},
                          {"Storage/b.jpg", false},
                          {"Storage", true}};
    QList<TDeviceObjectRecord> records;
    std::shared_ptr<QIODevice> stream;
    uint32_t bufferSize = 0;
    for (const Case& c : cases) {
        // A link gives AccessDenied, unlike a malformed or missing id, which gives FileNotFound.
        EXPECT_EQ(session->OpenRead(c.id, stream, bufferSize), WinError::AccessDenied) << c.id;
        EXPECT_EQ(stream, nullptr) << c.id;
        if (c.folder) {
            EXPECT_EQ(session->Children(c.id, records), WinError::AccessDenied) << c.id;
            EXPECT_TRUE(records.isEmpty()) << c.id;
        }
    }
    ASSERT_EQ(session->Children("Internal/DCIM", records), WinError::Success);
    EXPECT_EQ(Names(records).join(u',').toStdString(), "a.txt,b.jpg");
    // The replaced b.jpg stays in the listing, but as Other and no longer as a File.
    EXPECT_EQ(records[1].Kind, TDeviceObjectKind::Other);
}

// Names that are no UTF-8 are listed, shown as well as they can be and marked, never passed over.
TEST_F(FolderDeviceTest, NamesThatAreNoUtf8AreListedAndMarked)
{
    const TScopedEnvVar testDevices("QV_TEST_DEVICES", Device);
    const QString dcim = Device + "/Internal/DCIM";
    struct Case
    {
        // The name as bytes on the disk. Each byte that is not part of valid UTF-8 is shown as a
        // backslash, "x" and two hex digits, so the single byte E9 becomes the four characters
        // "\xE9", while the valid pair C3 A9 stays a letter.
        QByteArray raw;
        const char* shown;
    };
    const Case cases[] = {
        {"caf\xE9.txt", "caf\\xE9.txt"},
        {"\xE2\x82x", "\\xE2\\x82x"},          // a sequence cut short
        {"ok\xC3\xA9\xFF", "ok\xC3\xA9\\xFF"}, // valid UTF-8 before the byte that is not
        {"\xC0\xAF", "\\xC0\\xAF"},            // an overlong "/"
    };
    TRawNamedEntries entries;
    for (const Case& c : cases)
        entries.WriteFile(dcim, c.raw, "data");
    entries.MakeFolder(dcim, "dir\xFF");
    const auto session = Open(Device);
    ASSERT_NE(session, nullptr);

    QList<TDeviceObjectRecord> records;
    ASSERT_EQ(session->Children("Internal/DCIM", records), WinError::Success);
    QStringList shown, marked;
    for (const TDeviceObjectRecord& record : records) {
        shown << record.Name;
        if (record.UnreadableName)
            marked << record.Name;
        // The id is built from the shown name, not from the raw bytes.
        EXPECT_EQ(record.Id, "Internal/DCIM/" + record.Name);
    }
    for (const Case& c : cases) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.shown))) << c.shown;
        EXPECT_TRUE(marked.contains(QString::fromUtf8(c.shown))) << c.shown;
    }
    EXPECT_TRUE(marked.contains("dir\\xFF"));
    // Four files and the folder "dir\xFF" make five marked names; with the two ordinary files the
    // listing has seven records.
    EXPECT_EQ(marked.size(), static_cast<qsizetype>(std::size(cases)) + 1);
    EXPECT_EQ(records.size(), marked.size() + 2); // a.txt and b.jpg
}

TEST_F(FolderDeviceTest, MissingAndUnreadableObjectsGiveTheirErrors)
{
    const TScopedEnvVar testDevices("QV_TEST_DEVICES", Device);
    const auto session = Open(Device);
    ASSERT_NE(session, nullptr);
    QList<TDeviceObjectRecord> records;
    std::shared_ptr<QIODevice> stream;
    uint32_t bufferSize = 0;

    ASSERT_TRUE(QFile::remove(Device + "/Internal/DCIM/b.jpg"));
    EXPECT_EQ(session->OpenRead("Internal/DCIM/b.jpg", stream, bufferSize), WinError::FileNotFound);
    EXPECT_EQ(session->Children("Internal/Gone", records), WinError::FileNotFound);
    // Root passes the permission checks, so the refusal cannot be produced under that account.
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(Device + "/Internal/DCIM", QFileDevice::WriteOwner));
        EXPECT_EQ(session->Children("Internal/DCIM", records), WinError::AccessDenied);
        // Without these rights back, the recursive removal below could not list and empty the
        // folder.
        QFile::setPermissions(Device + "/Internal/DCIM",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The device folder gone: the device is no longer connected, and cannot be opened again.
    ASSERT_TRUE(QDir(Device).removeRecursively());
    // The same call on a missing sub-folder gives FileNotFound; with the device's own folder gone
    // the whole device counts as disconnected.
    EXPECT_EQ(session->Children(DeviceObjectId, records), WinError::DeviceNotConnected);
    std::unique_ptr<TDeviceSession> again;
    EXPECT_EQ(TLinuxDeviceBackend().Open(Device, again), WinError::DeviceNotConnected);
}

} // namespace
