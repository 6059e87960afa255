#include "qvportable/PortableSession.h"

#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace QvPortable;

namespace {

// Folder-backed devices named in QV_TEST_DEVICES: "Test Phone" with two storages, and "Locked" with none (it
// shows nothing but itself, as a locked phone does).
//
//   Phone: Internal storage/DCIM/Camera/IMG_0001.JPG, Internal storage/Music/, SD card/
class PortableSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Phone = Temp.path() + "/Phone";
        WriteText(Phone + "/device.ini", "[Device]\nName=Test Phone\n");
        WriteBytes(Phone + "/Internal storage/DCIM/Camera/IMG_0001.JPG", "image");
        ASSERT_TRUE(QDir().mkpath(Phone + "/Internal storage/Music"));
        ASSERT_TRUE(QDir().mkpath(Phone + "/SD card"));
        WriteText(Temp.path() + "/Locked/device.ini", "[Device]\nName=Locked\n");
    }

    // A task for DeviceName with Folders.
    QString WriteTask(const QString& DeviceName, const QStringList& Folders)
    {
        TDeviceTask task;
        task.DeviceName = DeviceName;
        task.Destination = Temp.filePath("backup");
        task.Folders = Folders;
        const QString fileName = Temp.filePath("tasks/" + DeviceName + ".pvj");
        QDir().mkpath(Temp.filePath("tasks"));
        QString error;
        EXPECT_TRUE(WriteDeviceTask(fileName, task, error)) << error.toStdString();
        return fileName;
    }

    QTemporaryDir Temp;
    QString Phone;
    TScopedEnvVar Devices{"QV_TEST_DEVICES", Temp.path() + "/Phone:" + Temp.path() + "/Locked"};
};

TEST_F(PortableSessionTest, DeviceListAndTreeAreLogged)
{
    TPortableSession session;
    QStringList shown;
    session.OnLogLine = [&](const QString& Line) { shown << Line; };
    session.OnLogCleared = [&] { shown.clear(); };
    EXPECT_EQ(session.RefreshDeviceList("first"), 2);
    EXPECT_EQ(shown.join(u'|').toStdString(), "first|  Loading device list|    2 portable devices found");

    QStringList progress;
    session.OnProgressLine = [&](const QString& Line) { progress << Line; };
    ASSERT_NE(session.SelectDevice(0), nullptr);
    // The count while the tree is read shows progress only; the log gets the final count.
    EXPECT_EQ(progress.first(), "    0 objects found");
    EXPECT_EQ(session.Device()->DeviceName(), "Test Phone");
    EXPECT_EQ(session.Log().mid(3).join(u'|').toStdString(),
              "  Selected: Test Phone|  Reading the directory structure|    7 objects found|    3 directories found");
    // The open device is forgotten by a refresh: the list may no longer hold it.
    session.RefreshDeviceList();
    EXPECT_EQ(session.Device(), nullptr);
    EXPECT_EQ(session.SelectDevice(5), nullptr);
}

TEST_F(PortableSessionTest, TaskFindsItsDeviceAndFoldersAtAnyDepth)
{
    TPortableSession session;
    session.RefreshDeviceList();
    TDeviceTask task;
    QList<int> folders;
    QString error;
    const QString taskFile = WriteTask("TEST PHONE", {"SD card", "Internal storage\\DCIM\\Camera", "Gone\\Folder",
                                                      "Internal storage\\DCIM\\Camera\\IMG_0001.JPG"});
    ASSERT_TRUE(session.LoadDeviceTask(taskFile, task, folders, error)) << error.toStdString();
    ASSERT_NE(session.Device(), nullptr);
    const TPortableDeviceContent* content = session.Device()->Content();
    QStringList paths;
    for (int index : folders)
        paths << content->GetObject(index)->Path();
    EXPECT_EQ(paths, (QStringList{"SD card", "Internal storage\\DCIM\\Camera"}));
    EXPECT_EQ(task.Destination, Temp.filePath("backup"));
}

// A folder count beyond the folders held loads those held without a word; one that is no count is logged once.
TEST_F(PortableSessionTest, ADamagedFolderCountIsLoggedOnceAndTheFoldersHeldAreLoaded)
{
    TPortableSession session;
    session.RefreshDeviceList();
    const QString taskFile = WriteTask("Test Phone", {"SD card"});
    for (const char* count : {"2000000000", "1x"}) {
        {
            const auto ini = TUnicodeIniFile::CreateForWrite(taskFile, false);
            ini->WriteString("Config", "DirCount", count);
            ini->Save();
        }
        session.ClearLog();
        TDeviceTask task;
        QList<int> folders;
        QString error;
        ASSERT_TRUE(session.LoadDeviceTask(taskFile, task, folders, error)) << error.toStdString();
        const bool damaged = qstrcmp(count, "1x") == 0;
        EXPECT_EQ(folders.size(), damaged ? 0 : 1) << count;
        EXPECT_EQ(session.Log().filter("damaged"),
                  damaged ? QStringList{"  *** The file \"" + taskFile +
                                        "\" is damaged: [Config] DirCount=1x is not a valid count. The 1 entries that "
                                        "the file holds are left out."}
                          : QStringList())
            << count;
    }
}

TEST_F(PortableSessionTest, DeviceThatIsNotReadyIsAskedForUntilDeclined)
{
    TPortableSession session;
    session.RefreshDeviceList();
    TDeviceTask task;
    QList<int> folders;
    QString error;
    // Without anybody to ask the load fails at once.
    EXPECT_FALSE(session.LoadDeviceTask(WriteTask("Absent", {}), task, folders, error));
    EXPECT_EQ(error, "Portable device \"Absent\" is not ready!");
    EXPECT_EQ(session.Device(), nullptr);

    // A device without a storage is not ready; it gets one while the question is asked.
    QStringList asked;
    session.AskDeviceNotReady = [&](const QString& Name) {
        asked << Name;
        return QDir().mkpath(Temp.path() + "/Locked/Card");
    };
    EXPECT_TRUE(session.LoadDeviceTask(WriteTask("Locked", {"Card"}), task, folders, error));
    EXPECT_EQ(asked, QStringList{"Locked"});
    EXPECT_EQ(folders.size(), 1);

    session.AskDeviceNotReady = [&](const QString& Name) {
        asked << Name;
        return false;
    };
    EXPECT_FALSE(session.LoadDeviceTask(WriteTask("Absent", {}), task, folders, error));
    EXPECT_EQ(asked, (QStringList{"Locked", "Absent"}));
}

TEST_F(PortableSessionTest, UnattendedRunCopiesAndWritesItsLog)
{
    TPortableSession session;
    TCopyJob given;
    session.CopyFolders = [&](TPortableSession& Session, const TCopyJob& Job) {
        EXPECT_TRUE(Session.Busy());
        given = Job;
        Session.AddLogLine("  *** copy failed", 0);
        TCopyOutcome outcome;
        outcome.Failed = 1;
        return outcome;
    };
    const QString settingsDir = Temp.filePath("settings");
    ASSERT_TRUE(QDir().mkpath(settingsDir));
    TDeviceTask task;
    EXPECT_EQ(session.RunUnattended(WriteTask("Test Phone", {"SD card"}), settingsDir, task), usFilesFailed);
    EXPECT_EQ(task.DeviceName, "Test Phone");
    EXPECT_EQ(task.Destination, Temp.filePath("backup"));
    EXPECT_FALSE(session.Busy());
    EXPECT_EQ(given.Device, session.Device());
    EXPECT_EQ(given.Folders.size(), 1);
    EXPECT_EQ(given.Destination, Temp.filePath("backup"));

    // Lines may end with CR LF.
    const QByteArray log = ReadBytes(settingsDir + "/pv-Test Phone.log").replace("\r\n", "\n");
    ASSERT_TRUE(log.startsWith("\xEF\xBB\xBF" + TDeviceCopyRun::HeaderLine().toUtf8() + "\n  Loading device list"))
        << log.constData();
    EXPECT_TRUE(log.contains("\n=========================\n==> Start: ")) << log.constData();
    EXPECT_TRUE(log.contains(" - Backup task: Test Phone.pvj\n  *** copy failed\n==> Backup finished: "))
        << log.constData();

    // A task that cannot be loaded says so in the log, and the run fails.
    EXPECT_EQ(session.RunUnattended(WriteTask("Absent", {}), settingsDir, task), usTaskNotLoaded);
    EXPECT_TRUE(ReadText(settingsDir + "/pv-Absent.log").contains("  *** Portable device \"Absent\" is not ready!"));
}

// What the unattended run does with one entry of the device: a file it does not copy because it is a special file
// or a link counts as failed and fails the run; a file that the overwrite rule leaves alone does not. The summary
// of the folder counts each.
TEST_F(PortableSessionTest, UnattendedStatusCountsEveryFileNotCopiedAsFailed)
{
    const QString card = Phone + "/SD card/";
    const QString copy = Temp.filePath("backup/SD card/photo.jpg");
    const QDateTime taken(QDate(2024, 3, 1), QTime(10, 0));
    const auto ordinary = [&] {
        WriteBytes(card + "photo.jpg", "image");
        QFile file(card + "photo.jpg");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(taken, QFileDevice::FileModificationTime));
    };
    struct Case
    {
        const char* name;
        std::function<void()> make;
        int status;
        const char* summary;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(QFile::encodeName(card + "photo.jpg").constData(), 0600), 0); }, usFilesFailed,
         "  No files copied, 1 failed"},
        {"link",
         [&] {
             WriteBytes(Temp.filePath("outside.jpg"), "outside");
             ASSERT_TRUE(QFile::link(Temp.filePath("outside.jpg"), card + "photo.jpg"));
         },
         usFilesFailed, "  No files copied, 1 failed"},
        {"file left alone",
         [&] {
             ordinary();
             WriteBytes(copy, "newer copy");
         },
         usDone, "  No files copied, 1 skipped"},
        {"ordinary file", ordinary, usDone, "  1 file copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(card + "photo.jpg");
        QDir(Temp.filePath("backup")).removeRecursively();
        c.make();
        TPortableSession session;
        TDeviceTask task;
        const QString settingsDir = Temp.filePath("settings");
        ASSERT_TRUE(QDir().mkpath(settingsDir));
        EXPECT_EQ(session.RunUnattended(WriteTask("Test Phone", {"SD card"}), settingsDir, task), c.status);
        const QStringList log = session.Log();
        const qsizetype summary = log.indexOf(QRegularExpression(".* copied.*"));
        ASSERT_GE(summary, 0) << log.join(u'\n').toStdString();
        EXPECT_EQ(log[summary].toStdString(), c.summary);
        // Nothing of the special file or the link's target reaches the destination.
        if (c.status == usFilesFailed) {
            EXPECT_FALSE(QFileInfo::exists(copy));
        }
    }
}

// An unattended run of a task whose time slot the original wrote under a US locale copies by that slot under
// every locale, and one whose slot reads in no form copies every file, saying so in its log: neither is refused.
TEST_F(PortableSessionTest, UnattendedRunTakesTheTimeSlotOfAnyLocale)
{
    const QString copy = Temp.filePath("backup/Internal storage/DCIM/Camera/IMG_0001.JPG");
    const QString settingsDir = Temp.filePath("settings");
    ASSERT_TRUE(QDir().mkpath(settingsDir));
    const QString taskFile = Temp.filePath("tasks/Photos.pvj");
    const QString head = "[Config]\nDeviceName=Test Phone\nDestination=" + Temp.filePath("backup") +
                         "\nDirCount=1\n[Directories]\nDir00=Internal storage\\DCIM\\Camera\n[TimeSlot]\n";
    struct Case
    {
        const char* slot;
        bool copied; // the photo, written today
        bool all;    // the slot said to be "All"
    };
    const Case cases[] = {
        {"TimeMode=1\nDayTime=6:00:00 AM\nDateFrom=12/31/2023\nDateTo=1/15/2024\n", true, false},
        {"TimeMode=2\nDayTime=6:00:00 AM\nDateFrom=12/31/2023\nDateTo=1/15/2024\n", false, false},
        {"TimeMode=0\nDayTime=6:00 AM\nDateFrom=Dec 31st 2023\n", true, false},
        {"TimeMode=2\nDateTo=Dec 31st 2023\n", true, true},
    };
    const QLocale saved;
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::German, QLocale::Germany),
          QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.slot);
            QDir(Temp.filePath("backup")).removeRecursively();
            WriteText(taskFile, head + c.slot);
            TPortableSession session;
            TDeviceTask task;
            EXPECT_EQ(session.RunUnattended(taskFile, settingsDir, task), usDone);
            EXPECT_EQ(QFileInfo::exists(copy), c.copied);
            const QString line = "  * The time slot in \"" + taskFile +
                                 "\" is set to \"All\": Invalid value for \"DateTo\": \"Dec 31st 2023\"";
            EXPECT_EQ(session.Log().filter("time slot"), c.all ? QStringList{line} : QStringList{});
            EXPECT_EQ(ReadText(settingsDir + "/pv-Photos.log").contains(line + "\r\n"), c.all);
        }
    }
    QLocale::setDefault(saved);
}

} // namespace
