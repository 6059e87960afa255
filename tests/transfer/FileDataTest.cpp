/*
 * Checks how a path is turned into a record of name, size, attributes and times, and how that
 * record's times move between local time and UTC. ReadFileData runs three times on one TFileData,
 * so leftovers of an earlier call would show up in the next. The second test builds timestamps
 * from local date-times under a fixed zone and reads them back through FileDataCreationTime. The
 * last test pins the summary functions to success without touching the file.
 */
#include "transfer/FileData.h"

#include "foundation/FileUtils.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

namespace {

TEST(FileDataTest, ReadFileDataDescribesFilesFoldersAndMissingPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("report 1.txt");
    WriteBytes(file, "twelve bytes");
    // Mode 0444 takes away the write bits, which is what has to come back as the ReadOnly
    // attribute.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0444), 0);

    TFileData data;
    // A value planted beforehand shows that ReadFileData clears FullPath instead of leaving it
    // alone.
    data.FullPath = "left over";
    ASSERT_TRUE(ReadFileData(file, data));
    EXPECT_EQ(data.FileName, "report 1.txt");
    EXPECT_TRUE(data.FullPath.isEmpty());
    EXPECT_EQ(data.FileSize, 12);
    EXPECT_EQ(data.FileAttr & FileAttribute::ReadOnly, FileAttribute::ReadOnly);
    EXPECT_TRUE(data.TimeStamps.Valid);
    EXPECT_EQ(data.TimeStamps.LastWriteTime, GetLastWriteFileTime(file));

    ASSERT_TRUE(ReadFileData(dir.path(), data));
    EXPECT_EQ(data.FileAttr & FileAttribute::Directory, FileAttribute::Directory);

    // The record still holds the folder's data here. A failed read has to replace it: the name is
    // still filled in, the size and write time become 0, and the attribute is plain Archive.
    ASSERT_FALSE(ReadFileData(dir.filePath("missing.txt"), data));
    EXPECT_EQ(data.FileName, "missing.txt");
    EXPECT_EQ(data.FileSize, 0);
    EXPECT_EQ(data.FileAttr, FileAttribute::Archive);
    EXPECT_FALSE(data.TimeStamps.Valid);
    EXPECT_EQ(data.TimeStamps.LastWriteTime, 0u);
}

TEST(FileDataTest, TimesGivenAsLocalBecomeUtcFileTimes)
{
    const TScopedEnvVar zone("TZ", QString("Europe/Berlin"));
    // The C library keeps the zone it read earlier, so TZ takes effect for certain only after
    // tzset.
    tzset();
    TFileTimestamps times;
    // Berlin is UTC+1 in January and UTC+2 in July: 08:00 becomes 07:00 UTC and 14:00 becomes
    // 12:00 UTC. One fixed offset for both dates would fail one of the checks.
    times.SetTimeStamps(QDateTime(QDate(2024, 1, 15), QTime(8, 0)), QDateTime(QDate(2024, 7, 1), QTime(14, 0)));
    TFileTime creation;
    TFileTime write;
    DateTimeToFileTime(creation, QDateTime(QDate(2024, 1, 15), QTime(7, 0), Qt::UTC));
    DateTimeToFileTime(write, QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC));
    EXPECT_TRUE(times.Valid);
    EXPECT_EQ(times.CreationTime, creation);
    EXPECT_EQ(times.LastWriteTime, write);
    // Only two times were given, so the access time is taken from the write time.
    EXPECT_EQ(times.LastAccessTime, write);

    TFileData data;
    data.TimeStamps = times;
    EXPECT_EQ(FileDataCreationTime(data), QDateTime(QDate(2024, 1, 15), QTime(8, 0)));
    // This tick count lies beyond what a date-time can hold, so the reader falls back to local
    // midnight of 1980-01-01.
    data.TimeStamps.CreationTime = UINT64_MAX;
    EXPECT_EQ(FileDataCreationTime(data), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
}

TEST(FileDataTest, DocumentPropertiesCopyNothingAndSucceed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("doc.odt");
    WriteBytes(file, "contents");
    const TFileTime before = GetLastWriteFileTime(file);
    // The summary starts with one property set, so finding it empty afterwards proves that the
    // read cleared it.
    TFileSummary summary{TFilePropertySet{QUuid::createUuid(), {}}};
    EXPECT_EQ(ReadFileSummary(file, summary), 0);
    EXPECT_TRUE(summary.isEmpty());
    EXPECT_EQ(WriteFileSummary(file, summary), 0);
    EXPECT_EQ(ReadBytes(file), "contents");
    EXPECT_EQ(GetLastWriteFileTime(file), before);
}

} // namespace
