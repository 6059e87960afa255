#include "qvportable/QvPortableSettings.h"

#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace QvPortable;

namespace {

TEST(QvPortableSettings, MissingFileGivesTheDefaults)
{
    QTemporaryDir temp;
    const TQvPortableConfig config = ReadQvPortableConfig(temp.filePath("QvPortable.ini"));
    EXPECT_FALSE(config.HasPosition);
    EXPECT_EQ(config.Copy.NoCompTypes.size(), 36);
    EXPECT_EQ(config.Copy.Filter.Mode(), fmOff);
    EXPECT_EQ(config.Copy.TimeSlot.Mode, tmAll);
    EXPECT_EQ(config.Copy.TimeSlot.Days, 7);
    EXPECT_EQ(config.Copy.TimeSlot.Dat2, QDate::currentDate());
}

// The window's position is taken only when it was stored; the histories in the same file stay.
TEST(QvPortableSettings, ConfigIsWrittenBesideTheHistories)
{
    QTemporaryDir temp;
    const QString fileName = temp.filePath("QvPortable.ini");
    WriteBytes(fileName, "[Destination]\nH0=/backup/one\n[FileFilter]\nH0=*.jpg\n");
    TQvPortableConfig config = ReadQvPortableConfig(fileName);
    QString error;
    ASSERT_TRUE(WriteQvPortableConfig(fileName, config, error)) << error.toStdString();
    EXPECT_FALSE(ReadQvPortableConfig(fileName).HasPosition) << "no position was stored, and none is written";
    config.HasPosition = true;
    config.Top = 40;
    config.Left = 30;
    config.Copy.ArchBit = true;
    config.Copy.NoCompTypes.clear();
    // The disk of the last destination, with a file-system id beyond 32 bits and a mount point that is no plain text.
    config.DestDrive = {"/media/u/Disk=1/Phone", "/media/u/Disk=1", "Disk", 0xd15c'0000'0803ULL};
    ASSERT_TRUE(WriteQvPortableConfig(fileName, config, error)) << error.toStdString();

    const auto ini = TUnicodeIniFile::CreateForRead(fileName);
    EXPECT_EQ(ini->ReadString("Destination", "H0", ""), "/backup/one");
    EXPECT_EQ(ini->ReadString("FileFilter", "H0", ""), "*.jpg");
    EXPECT_EQ(ini->ReadString("Config", "NoCompTypes", ""), "#");
    const TQvPortableConfig read = ReadQvPortableConfig(fileName);
    EXPECT_TRUE(read.HasPosition);
    EXPECT_EQ(read.Top, 40);
    EXPECT_EQ(read.Left, 30);
    EXPECT_TRUE(read.Copy.ArchBit);
    EXPECT_TRUE(read.Copy.NoCompTypes.isEmpty());
    EXPECT_EQ(read.DestDrive, config.DestDrive);
}

// The note of a destination's disk kept before its file system was noted (by mount id and device) is still the
// note of that destination, its file system unknown; written back, it loses the old keys.
TEST(QvPortableSettings, ADiskNoteKeptByMountIdIsReadWithoutItsFileSystem)
{
    QTemporaryDir temp;
    const QString fileName = temp.filePath("QvPortable.ini");
    WriteBytes(fileName, "[Config]\nDriveOf=/media/u/Disk/Phone\nDriveMount=/media/u/Disk\nDriveLabel=Disk\n"
                         "DriveMountId=4242\nDriveDevice=2051\n");
    const TQvPortableConfig config = ReadQvPortableConfig(fileName);
    const TDestinationDrive old{"/media/u/Disk/Phone", "/media/u/Disk", "Disk", 0};
    EXPECT_EQ(config.DestDrive, old);
    QString error;
    ASSERT_TRUE(WriteQvPortableConfig(fileName, config, error)) << error.toStdString();
    const auto ini = TUnicodeIniFile::CreateForRead(fileName);
    EXPECT_FALSE(ini->ValueExists("Config", "DriveMountId"));
    EXPECT_FALSE(ini->ValueExists("Config", "DriveDevice"));
    EXPECT_EQ(ReadQvPortableConfig(fileName).DestDrive, old);
}

// A slot value that cannot be read sets only the slot to "All", with the line for the log: the filter and the
// other settings read before it stay, and so does what is written back when the window closes.
TEST(QvPortableSettings, UnreadableTimeSlotIsAllAndTheOtherSettingsStay)
{
    QTemporaryDir temp;
    const QString fileName = temp.filePath("QvPortable.ini");
    WriteBytes(fileName, "[Config]\nArchBit=1\n[FileFilter]\nFilterMode=1\nFilter=*.jpg\n"
                         "[TimeSlot]\nTimeMode=3\nDays=3\nDateFrom=12/31/2023\nDateTo=1 Janvier 2024\n");
    TQvPortableConfig config = ReadQvPortableConfig(fileName);
    EXPECT_TRUE(config.Error.isEmpty()) << config.Error.toStdString();
    EXPECT_EQ(config.SlotNote, "The time slot in \"" + fileName +
                                   "\" is set to \"All\": Invalid value for \"DateTo\": \"1 Janvier 2024\"");
    EXPECT_TRUE(config.Copy.ArchBit);
    EXPECT_EQ(config.Copy.Filter.Mode(), fmInclude);
    EXPECT_EQ(config.Copy.Filter.Filter(), "*.jpg");
    EXPECT_EQ(config.Copy.TimeSlot.Mode, tmAll);
    EXPECT_EQ(config.Copy.TimeSlot.Days, 3);
    EXPECT_EQ(config.Copy.TimeSlot.Dat1, QDate(2023, 12, 31));

    QString error;
    ASSERT_TRUE(WriteQvPortableConfig(fileName, config, error)) << error.toStdString();
    config = ReadQvPortableConfig(fileName);
    EXPECT_TRUE(config.SlotNote.isEmpty());
    EXPECT_EQ(config.Copy.Filter.Mode(), fmInclude);
    EXPECT_EQ(config.Copy.Filter.Filter(), "*.jpg");
    EXPECT_TRUE(ReadQvPortableConfig(temp.filePath("none.ini")).SlotNote.isEmpty());
}

TEST(QvPortableSettings, WriteErrorIsReported)
{
    QTemporaryDir temp;
    QString error;
    // A folder stands where the file should be.
    ASSERT_TRUE(QDir().mkpath(temp.filePath("QvPortable.ini")));
    EXPECT_FALSE(WriteQvPortableConfig(temp.filePath("QvPortable.ini"), TQvPortableConfig(), error));
    EXPECT_TRUE(error.startsWith("Error writing to")) << error.toStdString();
}

// A settings file that cannot be read is not written over, and the save says that it cannot be read, and why.
TEST(QvPortableSettings, UnreadableFileIsKeptAndTheSaveSaysWhy)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir temp;
    const QString fileName = temp.filePath("QvPortable.ini");
    WriteBytes(fileName, "[Config]\nArchBit=1\n");
    ASSERT_TRUE(QFile::setPermissions(fileName, QFile::WriteOwner));
    EXPECT_EQ(ReadQvPortableConfig(fileName).Error,
              "Error reading from \"" + fileName + "\": Permission denied (EACCES)");
    QString error;
    EXPECT_FALSE(WriteQvPortableConfig(fileName, TQvPortableConfig(), error));
    EXPECT_EQ(error, "Error writing to \"" + fileName + "\". The file cannot be read: Permission denied (EACCES)");
    ASSERT_TRUE(QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(ReadBytes(fileName), "[Config]\nArchBit=1\n");
}

} // namespace
