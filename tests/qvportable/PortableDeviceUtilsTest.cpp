/*
 * Checks the portable device classes end to end against folders on disk that pose as devices, plus
 * one backend filled by hand for objects a folder cannot give. A manager reads the device list and
 * opens one device; the content of that device then reads its objects into a flat list, and
 * lookups by index, id and path work on that list. The order matters: the devices must exist
 * before the manager reads its list, and the content must be refreshed before objects are asked
 * for. Object pointers are used only until the next refresh of the tree.
 */
#include "qvportable/PortableDeviceUtils.h"

#include "foundation/FileUtils.h"
#include "platform/FileAttributes.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeDeviceBackend.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QvPortable;

namespace {

// Two folder-backed devices: a phone with two storages and a camera card; QV_TEST_DEVICES names both.
//
//   Phone (device.ini: "Test Phone")
//     Internal storage/DCIM/Camera/IMG_0001.JPG
//     Internal storage/Music/song.mp3
//     Internal storage/notes.txt
//     Internal storage/README
//     SD card/
//   Camera (no description file)
//     DCIM/
class PortableDeviceTest : public ::testing::Test
{
protected:
    // A failed ASSERT here ends the setup, and the test body is then not run on half a device
    // tree.
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Phone = Temp.path() + "/Phone";
        // The numbers come back as words in the first test: PowerSource=0 reads as "Battery" and
        // DeviceType=3 as "Phone". The file lies in the device's own folder, yet the tree must not
        // list it as an object.
        WriteText(Phone + "/device.ini", "[Device]\nName=Test Phone\nManufacturer=Maker\nDescription=A phone\n"
                                         "Firmware=7.1\nPowerSource=0\nPowerLevel=55\nDeviceType=3\n");
        WriteBytes(Phone + "/Internal storage/DCIM/Camera/IMG_0001.JPG", "image bytes");
        WriteBytes(Phone + "/Internal storage/Music/song.mp3", "song");
        WriteBytes(Phone + "/Internal storage/notes.txt", "notes");
        // A name without an extension, for the case where neither a content type nor a format can
        // be told from it.
        WriteBytes(Phone + "/Internal storage/README", "");
        ASSERT_TRUE(QDir().mkpath(Phone + "/SD card"));
        ASSERT_TRUE(QDir().mkpath(Temp.path() + "/Camera/DCIM"));
        // The manager read the list before the folders were there.
        Manager.Refresh();
    }

    // Opens the phone and reads its tree, or gives nullptr if it is not found. It uses EXPECT
    // because ASSERT needs a function returning void, so callers check the pointer themselves. The
    // lower-case name also shows that device names are matched without regard to case.
    TPortableDeviceContent* OpenPhone()
    {
        TPortableDevice* device = Manager.GetDeviceByName("test phone");
        EXPECT_NE(device, nullptr);
        if (device == nullptr)
            return nullptr;
        EXPECT_TRUE(device->Content()->Refresh());
        return device->Content();
    }

    // The order of these members matters. Temp must exist before its path goes into the variable,
    // and the variable must be set before Manager is constructed and reads it. Destruction runs
    // the other way, so the manager goes before the folders are removed.
    QTemporaryDir Temp;
    QString Phone;
    // The device folders are separated by ":", and their order is the order of the device list:
    // the phone is 0, the camera is 1.
    TScopedEnvVar Devices{"QV_TEST_DEVICES", Temp.path() + "/Phone:" + Temp.path() + "/Camera"};
    TPortableDeviceManager Manager;
};

TEST_F(PortableDeviceTest, ManagerListsDevicesAndOpensOneAtATime)
{
    ASSERT_EQ(Manager.DeviceCount(), 2u);
    EXPECT_EQ(Manager.DeviceList()[0].FriendlyName, "Test Phone");
    // Without a description file the device takes the name of its folder.
    EXPECT_EQ(Manager.DeviceList()[1].FriendlyName, "Camera");
    // Reading the list opens nothing; a device is selected only once it is asked for.
    EXPECT_EQ(Manager.SelectedDevice(), nullptr);

    TPortableDevice* phone = Manager.GetDevice(0);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(Manager.SelectedDevice(), phone);
    EXPECT_EQ(phone->DeviceID(), Phone);
    EXPECT_EQ(phone->DeviceName(), "Test Phone");
    EXPECT_EQ(phone->Manufacturer(), "Maker");
    EXPECT_EQ(phone->Description(), "A phone");
    EXPECT_EQ(phone->Firmware(), "7.1");
    EXPECT_EQ(phone->PowerSourceAsString(), "Battery");
    EXPECT_EQ(phone->PowerLevel(), 55u);
    EXPECT_EQ(phone->DeviceTypeAsString(), "Phone");

    // Opening the camera replaces the phone as the selected device, so the phone pointer is not
    // used from here on.
    ASSERT_NE(Manager.GetDeviceByID(Temp.path() + "/Camera"), nullptr);
    EXPECT_EQ(Manager.SelectedDevice()->DeviceName(), "Camera");
    // Ids are compared with regard to case, unlike names. The failed lookup still closes the
    // camera, which the next check shows.
    EXPECT_EQ(Manager.GetDeviceByID((Temp.path() + "/Camera").toUpper()), nullptr);
    EXPECT_EQ(Manager.SelectedDevice(), nullptr);

    // Every way of asking closes the open device, whether or not another one is found.
    struct Case
    {
        const char* what;
        std::function<TPortableDevice*()> get;
    };
    const Case cases[] = {
        {"index -1", [this] { return Manager.GetDevice(-1); }},
        {"index past the list", [this] { return Manager.GetDevice(2); }},
        {"unknown name", [this] { return Manager.GetDeviceByName("Other"); }},
        {"unknown id", [this] { return Manager.GetDeviceByID("/nowhere"); }},
    };
    for (const Case& c : cases) {
        // A device is opened again before each case; otherwise the null selection after it would
        // prove nothing, as the case before has already closed the device.
        ASSERT_NE(Manager.GetDevice(1), nullptr);
        EXPECT_EQ(c.get(), nullptr) << c.what;
        EXPECT_EQ(Manager.SelectedDevice(), nullptr) << c.what;
    }
}

TEST_F(PortableDeviceTest, DeviceGoneSinceTheListWasReadCannotBeOpened)
{
    // The phone is opened first so that the last selection check means something: the failed
    // attempt to open the camera must close the phone too.
    ASSERT_NE(Manager.GetDevice(0), nullptr);
    ASSERT_TRUE(QDir(Temp.path() + "/Camera").removeRecursively());
    // The camera is still in the list, so the lookup succeeds and it is the opening that throws. A
    // name missing from the list gives nullptr instead.
    try {
        Manager.GetDeviceByName("Camera");
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        // The literal does not fit a signed 32-bit integer, so it is cast to the type of the error
        // code before the two are compared.
        EXPECT_EQ(e.ErrorCode(), static_cast<int32_t>(0x8007048F));
        EXPECT_EQ(e.Message().toStdString(), "TPortableDevice.Create:IPortableDevice.Open : No such device (ENODEV)");
    }
    EXPECT_EQ(Manager.SelectedDevice(), nullptr);
    // A code with no known text still gives a usable message with a placeholder after the
    // operation.
    EXPECT_EQ(EOleSysError("Op", 0x1234567).Message().toStdString(), "Op : <Unknown error code>");
}

TEST_F(PortableDeviceTest, TreeIsAFlatListInDepthFirstOrder)
{
    TPortableDeviceContent* content = OpenPhone();
    ASSERT_NE(content, nullptr);
    QStringList found;
    // The tree was already read by OpenPhone. This second read must replace the list, not add to
    // it, or the count of ten below would double. The callback gets each object's index and id,
    // gathered as strings such as "1Internal storage".
    ASSERT_TRUE(content->Refresh([&found](int Index, const QString& Id) { found << QString::number(Index) + Id; }));

    struct Case
    {
        const char* id;
        TObjectType type;
        int parentIndex;
        int level;
        const char* path;
    };
    // A parent comes before its children, so a parent index is smaller than the object's own. For
    // example, song.mp3 is object 6 with parent 5 (Music), whose parent is 1, whose parent is the
    // device at 0: level 3. Siblings are sorted with regard to case, which puts README before
    // notes.txt.
    const Case cases[] = {
        {"DEVICE", otDevice, -1, 0, "Test Phone"},
        {"Internal storage", otRoot, 0, 1, "Internal storage"},
        {"Internal storage/DCIM", otFolder, 1, 2, "Internal storage\\DCIM"},
        {"Internal storage/DCIM/Camera", otFolder, 2, 3, "Internal storage\\DCIM\\Camera"},
        {"Internal storage/DCIM/Camera/IMG_0001.JPG", otFile, 3, 4, "Internal storage\\DCIM\\Camera\\IMG_0001.JPG"},
        {"Internal storage/Music", otFolder, 1, 2, "Internal storage\\Music"},
        {"Internal storage/Music/song.mp3", otFile, 5, 3, "Internal storage\\Music\\song.mp3"},
        {"Internal storage/README", otFile, 1, 2, "Internal storage\\README"},
        {"Internal storage/notes.txt", otFile, 1, 2, "Internal storage\\notes.txt"},
        {"SD card", otRoot, 0, 1, "SD card"},
    };
    // This must stop the test on a mismatch, since the loop below uses the object's index to read
    // from the table.
    ASSERT_EQ(content->ObjectCount(), static_cast<int>(std::size(cases)));
    QStringList expected;
    for (int i = 0; i < content->ObjectCount(); ++i) {
        const Case& c = cases[i];
        const TPortableDeviceObject* object = content->GetObject(i);
        expected << QString::number(i) + c.id;
        EXPECT_EQ(object->ObjectID(), c.id);
        EXPECT_EQ(object->Index(), i);
        EXPECT_EQ(object->ObjectType(), c.type) << c.id;
        EXPECT_EQ(object->ParentIndex(), c.parentIndex) << c.id;
        EXPECT_EQ(object->Level(), c.level) << c.id;
        EXPECT_EQ(object->Path(), c.path) << c.id;
        EXPECT_EQ(object->DisplayPath(), QString(c.path).replace(u'\\', u'/')) << c.id;
        EXPECT_EQ(content->GetObjectByID(c.id), object) << c.id;
    }
    EXPECT_EQ(found, expected);
    // Only direct children count: DCIM, Music, README and notes.txt, not Camera or the files
    // deeper down. An index one past the last child gives nullptr.
    EXPECT_EQ(content->GetObject(1)->ChildCount(), 4);
    EXPECT_EQ(content->GetObject(1)->GetChild(3)->ObjectName(), "notes.txt");
    EXPECT_EQ(content->GetObject(1)->GetChild(4), nullptr);
    // Object ids are matched with regard to case, while the paths in the next test are not.
    EXPECT_EQ(content->GetObjectByID("internal storage"), nullptr);
    EXPECT_EQ(content->DeviceObject(), content->GetObject(0));
    EXPECT_EQ(content->RootCount(), 2);
    // DCIM, Camera and Music; the two storages are roots and are not counted as folders.
    EXPECT_EQ(content->FolderCount(), 3);
    EXPECT_EQ(content->GetRootObject(1)->ObjectName(), "SD card");
    EXPECT_EQ(content->GetRootObject(2), nullptr);
    // The index goes in as the start of the search and comes out as the place of the hit. From 5
    // the search passes 5 to 8 and stops at the SD card, 9. The caller steps past a hit before
    // searching on, and when nothing is left the index ends at the object count.
    int index = 5;
    EXPECT_EQ(content->FindNextObject(otRoot, index), content->GetObject(9));
    EXPECT_EQ(index, 9);
    ++index;
    EXPECT_EQ(content->FindNextObject(otRoot, index), nullptr);
    EXPECT_EQ(index, content->ObjectCount());
    EXPECT_TRUE(content->ErrorObjects().Count() == 0);
}

TEST_F(PortableDeviceTest, ObjectsAreFoundByTheirPaths)
{
    // The round trip below starts at 1 to leave out the device itself, whose path is its name and
    // is no part of the other objects' paths.
    TPortableDeviceContent* content = OpenPhone();
    ASSERT_NE(content, nullptr);
    // Every object's path leads back to it.
    for (int i = 1; i < content->ObjectCount(); ++i)
        EXPECT_EQ(content->GetObjectIndexByPath(content->GetObject(i)->Path()), i) << i;

    struct Case
    {
        const char* path;
        const char* id; // nullptr: nothing found
    };
    // One separator at the end is accepted, but one at the start or a doubled one is not, because
    // it leaves an empty name in the path.
    const Case cases[] = {
        {"internal STORAGE\\dcim\\camera", "Internal storage/DCIM/Camera"},
        {"Internal storage\\DCIM\\", "Internal storage/DCIM"},
        {"SD card", "SD card"},
        {"", nullptr},
        {"\\Internal storage", nullptr},
        {"C:\\Internal storage", nullptr},
        {"Internal storage/DCIM", nullptr}, // "/" is no separator of device paths
        {"Internal storage\\\\DCIM", nullptr},
        {"Internal storage\\Nothing", nullptr},
        {"Test Phone\\Internal storage", nullptr}, // paths never hold the device
    };
    for (const Case& c : cases) {
        const TPortableDeviceObject* object = content->GetObjectByPath(c.path);
        // A miss where an object is expected is compared as "(none)", so the check fails with a
        // readable value and no null pointer is followed.
        if (c.id == nullptr)
            EXPECT_EQ(object, nullptr) << c.path;
        else
            EXPECT_EQ(object != nullptr ? object->ObjectID() : "(none)", c.id) << c.path;
    }
}

TEST_F(PortableDeviceTest, FilesHaveContentTypesAndFormatsByTheirNames)
{
    TPortableDeviceContent* content = OpenPhone();
    ASSERT_NE(content, nullptr);
    struct Case
    {
        const char* path;
        TContentType contentType;
        TObjectFormat format;
        const char* withExtension; // AddNameExtension("name")
    };
    // The added extension follows from the format, not from the object's own name: IMG_0001.JPG
    // gives "name.jpg" in lower case. With an unknown format nothing is added.
    const Case cases[] = {
        {"Internal storage\\DCIM\\Camera\\IMG_0001.JPG", ctImage, ofExif, "name.jpg"},
        {"Internal storage\\Music\\song.mp3", ctAudio, ofMp3, "name.mp3"},
        {"Internal storage\\notes.txt", ctDocument, ofText, "name.txt"},
        {"Internal storage\\README", ctGenericFile, ofUnknown, "name"},
        {"Internal storage\\DCIM", ctFolder, ofUnknown, "name"},
        {"SD card", ctFunctionalObject, ofUnknown, "name"},
    };
    for (const Case& c : cases) {
        const TPortableDeviceObject* object = content->GetObjectByPath(c.path);
        ASSERT_NE(object, nullptr) << c.path;
        EXPECT_EQ(object->ContentType(), c.contentType) << c.path;
        EXPECT_EQ(object->ObjectFormat(), c.format) << c.path;
        EXPECT_EQ(object->AddNameExtension("name"), c.withExtension) << c.path;
        // A name that already has an extension is kept, even if the extension does not suit the
        // format.
        EXPECT_EQ(object->AddNameExtension("name.x"), "name.x") << c.path;
    }
}

TEST_F(PortableDeviceTest, FileDataHandsTheStreamToTheCopy)
{
    const QString jpg = Phone + "/Internal storage/DCIM/Camera/IMG_0001.JPG";
    // The value counts steps of 100 ns since 1601, so it is 13,300,000,000 seconds, or 2022-06-18
    // 04:26:40 UTC.
    const TFileTime written = 133000000000000000ull; // 2022-06-18
    // The time is set before the phone is opened, so that it is in place when the tree is read.
    ASSERT_EQ(SetFileTimes(jpg, nullptr, written, true), 0);
    TPortableDeviceContent* content = OpenPhone();
    ASSERT_NE(content, nullptr);

    const TPortableDeviceObject* file = content->GetObjectByPath("Internal storage\\DCIM\\Camera\\IMG_0001.JPG");
    ASSERT_NE(file, nullptr);
    TFileData data;
    // A leftover name shows that the call overwrites what the caller's record held.
    data.FileName = "old";
    ASSERT_EQ(file->GetFileData(data, true), 0);
    EXPECT_EQ(data.FileName, "IMG_0001.JPG");
    EXPECT_EQ(data.FullPath, "Internal storage\\DCIM\\Camera\\IMG_0001.JPG");
    // The length of "image bytes": 5 + 1 + 5.
    EXPECT_EQ(data.FileSize, 11);
    EXPECT_EQ(data.FileAttr, FileAttribute::Normal);
    EXPECT_TRUE(data.TimeStamps.Valid);
    // All three stamps carry the one time given to the file above.
    EXPECT_EQ(data.TimeStamps.LastWriteTime, written);
    EXPECT_EQ(data.TimeStamps.LastAccessTime, written);
    EXPECT_EQ(data.TimeStamps.CreationTime, written);
    QDateTime writtenUtc;
    ASSERT_TRUE(FileTimeToDateTime(written, writtenUtc));
    // QDateTime compares moments, so a local time equals the same moment in UTC. That the result
    // is in local time therefore needs the check of its own that follows.
    EXPECT_EQ(file->LastWriteTime(), writtenUtc);
    EXPECT_EQ(file->LastWriteTime().timeSpec(), Qt::LocalTime);
    ASSERT_NE(data.StreamData.FileStream, nullptr);
    EXPECT_GT(data.StreamData.BufferSize, 0u);
    EXPECT_EQ(data.StreamData.FileStream->readAll(), "image bytes");

    // Without a stream asked for none is opened.
    ASSERT_EQ(file->GetFileData(data, false), 0);
    // The record still held the stream of the first call, so this also shows that the call clears
    // it.
    EXPECT_EQ(data.StreamData.FileStream, nullptr);

    const TPortableDeviceObject* folder = content->GetObjectByPath("Internal storage\\DCIM");
    // Asking for a stream on a folder is no error: the call succeeds and simply leaves the stream
    // null.
    ASSERT_EQ(folder->GetFileData(data, true), 0);
    EXPECT_EQ(data.FileName, "DCIM");
    EXPECT_EQ(data.FileAttr, FileAttribute::Directory);
    EXPECT_EQ(data.StreamData.FileStream, nullptr);

    // A file removed since the tree was read: the result code says so, and no stream is handed over.
    ASSERT_TRUE(QFile::remove(jpg));
    // The object stays in the list because the tree has not been read again; only opening the
    // stream finds out that the file is gone.
    EXPECT_EQ(file->GetFileData(data, true), static_cast<int32_t>(0x80070002));
    EXPECT_EQ(data.StreamData.FileStream, nullptr);
    EXPECT_EQ(data.StreamData.BufferSize, 0u);
}

TEST_F(PortableDeviceTest, UnreadableFolderIsListedAsAnErrorAndTheRestIsRead)
{
    // Permissions do not stop root, so the folder would be read and the expected error would not
    // occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QString music = Phone + "/Internal storage/Music";
    ASSERT_TRUE(QFile::setPermissions(music, QFileDevice::WriteOwner));
    // OpenPhone is not used here because it expects the refresh to succeed.
    TPortableDevice* device = Manager.GetDevice(0);
    ASSERT_NE(device, nullptr);
    TPortableDeviceContent* content = device->Content();
    // The result is kept and checked only after the permissions are restored, so a failing check
    // cannot leave a folder that the temporary directory is unable to clear.
    const bool complete = content->Refresh();
    QFile::setPermissions(music, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_FALSE(complete);
    ASSERT_EQ(content->ErrorObjects().Count(), 1);
    EXPECT_EQ(content->ErrorObjects().ObjectId(0), "Internal storage/Music");
    EXPECT_EQ(content->ErrorObjects().GetErrorCode(0), 0x80070005u);
    // The folder itself came from the listing of its parent, so it stays in the tree without
    // children. The objects checked after it come later in the order and show that reading went
    // on.
    ASSERT_NE(content->GetObjectByPath("Internal storage\\Music"), nullptr);
    EXPECT_EQ(content->GetObjectByPath("Internal storage\\Music")->ChildCount(), 0);
    EXPECT_NE(content->GetObjectByPath("Internal storage\\notes.txt"), nullptr);
    EXPECT_NE(content->GetObjectByPath("SD card"), nullptr);

    // The next refresh starts afresh.
    EXPECT_TRUE(content->Refresh());
    EXPECT_EQ(content->ErrorObjects().Count(), 0);
    EXPECT_NE(content->GetObjectByPath("Internal storage\\Music\\song.mp3"), nullptr);
}

// Objects that a folder never gives: no names, no dates, listings that fail with codes of their own.
TEST(PortableDevice, ObjectsWithoutNamesOrDatesGetDefaults)
{
    // The manager below is not handed this backend, yet it uses it. The backend must therefore be
    // set up first and outlive the manager, which the order of declaration ensures.
    TFakeDeviceBackend backend;
    TPortableDeviceInfo info;
    info.Id = "fake";
    info.FriendlyName = "Fake";
    backend.DeviceInfos = {info};
    // Both names are empty unless given, so each record states just the names that its case is
    // about.
    const auto record = [](const char* Id, const char* Parent, TDeviceObjectKind Kind, const char* Name = "",
                           const char* Original = "") {
        TDeviceObjectRecord r;
        r.Id = Id;
        r.ParentId = Parent;
        r.Kind = Kind;
        r.Name = Name;
        r.OriginalName = Original;
        return r;
    };
    // "DEVICE" is the id of the device object, so this record becomes a storage directly below it.
    backend.Add(record("s1", "DEVICE", TDeviceObjectKind::Storage));
    backend.Add(record("o7", "s1", TDeviceObjectKind::File));
    backend.Add(record("o8", "s1", TDeviceObjectKind::File, "Name", "ORIG.PNG"));
    backend.Add(record("o9", "s1", TDeviceObjectKind::Folder, "", "Original"));
    backend.Add(record("o10", "s1", TDeviceObjectKind::Other, "link"));
    backend.Add(record("o11", "s1", TDeviceObjectKind::Folder, "Locked"));
    // The plain code 5 comes back from the error list as 0x80070005, with the 5 in the low 16
    // bits.
    backend.ListErrors.insert("o11", 5);
    // The default dates below are compared with the current time for equality, which holds only
    // while the clock stands still.
    const TFakeClock clock(2024, 3, 5, 10, 30);

    TPortableDeviceManager manager;
    TPortableDevice* device = manager.GetDevice(0);
    ASSERT_NE(device, nullptr);
    TPortableDeviceContent* content = device->Content();
    EXPECT_FALSE(content->Refresh());

    struct Case
    {
        const char* id;
        TObjectType type;
        const char* path;
    };
    // With no name at all the id stands in, and a file also gets ".data": o7 becomes "o7.data",
    // while the storage stays "s1". The original name goes before the plain one, so o8 shows as
    // ORIG.PNG although its name is "Name".
    const Case cases[] = {
        {"s1", otRoot, "s1"},           {"o7", otFile, "s1\\o7.data"},
        {"o8", otFile, "s1\\ORIG.PNG"}, {"o9", otFolder, "s1\\Original"},
        {"o10", otUnknown, "s1\\link"},
    };
    for (const Case& c : cases) {
        const TPortableDeviceObject* object = content->GetObjectByID(c.id);
        ASSERT_NE(object, nullptr) << c.id;
        EXPECT_EQ(object->ObjectType(), c.type) << c.id;
        EXPECT_EQ(object->Path(), c.path) << c.id;
    }
    // Paths match the objects' names, not the display names that stand in for missing ones.
    EXPECT_EQ(content->GetObjectByPath("s1\\ORIG.PNG"), nullptr);
    // For such an object Path() does not lead back to it: o8 gives "s1\ORIG.PNG" but is found as
    // "s1\name", again without regard to case.
    EXPECT_EQ(content->GetObjectByPath("s1\\name"), content->GetObjectByID("o8"));
    // The format comes from the original name, as "Name" has no extension to go by.
    EXPECT_EQ(content->GetObjectByID("o8")->ObjectFormat(), ofPng);

    // No date: the file looks brand new.
    const TPortableDeviceObject* file = content->GetObjectByID("o7");
    EXPECT_EQ(file->LastWriteTime(), Clock::currentDateTime());
    EXPECT_EQ(file->CreationTime(), Clock::currentDateTime());
    TFileData data;
    // The record has no data behind it, so opening the stream fails. The time stamps are filled in
    // all the same, as the next check shows.
    EXPECT_EQ(file->GetFileData(data, true), static_cast<int32_t>(0x80070002));
    EXPECT_EQ(FileTimeToLocalDateTimeDef(data.TimeStamps.LastWriteTime), Clock::currentDateTime());

    ASSERT_EQ(content->ErrorObjects().Count(), 1);
    EXPECT_EQ(content->ErrorObjects().ObjectId(0), "o11");
    EXPECT_EQ(content->ErrorObjects().GetErrorCode(0), 0x80070005u);
}

} // namespace
