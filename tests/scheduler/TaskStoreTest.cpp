/*
 * Checks a task store that keeps each task as a JSON file named by its id in a folder tree on
 * disk. The fixture gives each of its tests a store below a fresh temporary folder; tests save
 * through the store, then put files of their own beside the saved ones or change the folder, and
 * compare what listing, loading and changing return. Results are signed 32-bit codes, 0 for
 * success and otherwise values in the Windows HRESULT form. Several tests compare file bytes
 * before and after, because a refused operation must leave what is on disk as it was.
 */
#include "scheduler/TaskStore.h"

#include "foundation/ExtSysUtils.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The store folder is not created by the fixture. Tests that write files into it by hand first
// save a task or make the folder, since WriteAll cannot open a file in a folder that does not
// exist.
class TaskStoreTest : public ::testing::Test
{
protected:
    // A file that cannot be opened reads as empty, so comparing the result with non-empty bytes
    // also proves that the file is still there.
    QByteArray ReadAll(const QString& Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole content. ASSERT_TRUE needs a function returning void, and when it fails
    // it leaves this helper, not the calling test.
    void WriteAll(const QString& Path, const QByteArray& Bytes)
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }
    // Lists from the root folder "\" and expects code 0 even when some files are unreadable: those
    // come back as problem texts beside the tasks, not as a failure of the listing. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    std::vector<TStoredTask> List(QStringList* Problems = nullptr)
    {
        std::vector<TStoredTask> tasks;
        QStringList problems;
        QString error;
        EXPECT_EQ(FStore.List(QStringLiteral("\\"), tasks, problems, error), 0) << error.toStdString();
        if (Problems)
            *Problems = problems;
        return tasks;
    }

    // Declared before FStore because members are initialised in this order and the store's path is
    // built from it. Destruction runs in reverse, so the folder goes after the store.
    QTemporaryDir FDir;
    TTaskStore FStore{FDir.path() + QStringLiteral("/tasks")};
};

TEST_F(TaskStoreTest, SavingANameAgainReplacesThatTaskAndKeepsItsState)
{
    TStoredTask first;
    QString error;
    ASSERT_EQ(FStore.Save(QStringLiteral("\\"), QStringLiteral("Qv-Mail Daily"), MakeTask(QStringLiteral("/bin/a"), {}),
                          first, error),
              0);
    // Gives the task a state that differs from a new one: a run time, result 3 and disabled. The
    // second save must carry all three over.
    ASSERT_EQ(FStore.RecordRun(first.Id, QDateTime(QDate(2024, 3, 5), QTime(8, 30)), 3, error), 0);
    ASSERT_EQ(FStore.SetEnabled(first.Id, false, error), 0);

    TStoredTask second;
    // The name differs from the first in case alone, so it means the same task. The id stays,
    // while the spelling of the name and the definition are taken from the new save.
    ASSERT_EQ(FStore.Save(QStringLiteral("\\"), QStringLiteral("QV-MAIL DAILY"),
                          MakeTask(QStringLiteral("/bin/b"), QStringLiteral("\"x y\"")), second, error),
              0);
    EXPECT_EQ(second.Id, first.Id);
    const auto tasks = List();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Name, QStringLiteral("QV-MAIL DAILY"));
    EXPECT_EQ(tasks[0].Definition.Actions[0]->Path, QStringLiteral("/bin/b"));
    EXPECT_EQ(tasks[0].Definition.Actions[0]->Arguments, QStringLiteral("\"x y\""));
    EXPECT_FALSE(tasks[0].Enabled);
    EXPECT_EQ(tasks[0].LastResult, 3);
    EXPECT_EQ(tasks[0].LastRunTime, QDateTime(QDate(2024, 3, 5), QTime(8, 30)));

    TStoredTask loaded;
    EXPECT_EQ(FStore.Load(first.Id, loaded, error), 0);
    // An id made of path parts gets 0x80070002, file not found, the same answer as an id that has
    // no task.
    EXPECT_EQ(FStore.Load(QStringLiteral("../../etc/passwd"), loaded, error), static_cast<qint32>(0x80070002u));
}

TEST_F(TaskStoreTest, DamagedAndForeignFilesAreReportedAndKept)
{
    TStoredTask good;
    QString error;
    ASSERT_EQ(
        FStore.Save(QStringLiteral("\\"), QStringLiteral("Good"), MakeTask(QStringLiteral("/bin/a"), {}), good, error),
        0);
    const QString damaged = FStore.Root() + QStringLiteral("/0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11.task");
    const QString foreign = FStore.Root() + QStringLiteral("/6f0e4c44-8a0b-4a39-8d36-0a3ad5b0b1f2.task");
    const QString badField = FStore.Root() + QStringLiteral("/7a1e4c44-8a0b-4a39-8d36-0a3ad5b0b1f2.task");
    // Three ways to be unreadable: JSON cut off in the middle, whole JSON without the format mark,
    // and the right format and version with a text that is no logon type.
    WriteAll(damaged, "{\"format\": \"Quorvane6 scheduled task\", \"name\": ");
    WriteAll(foreign, "{\"some\": \"other program\"}");
    WriteAll(badField, "{\"format\": \"Quorvane6 scheduled task\", \"version\": 1, \"name\": \"X\", "
                       "\"definition\": {\"logonType\": \"three\"}}");

    QStringList problems;
    const auto tasks = List(&problems);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Name, QStringLiteral("Good"));
    ASSERT_EQ(problems.size(), 3);
    EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("is damaged"))) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("is not a scheduled task of Quorvane")));

    // Saving, deleting and listing leave the unreadable files as they were.
    TStoredTask other;
    // The name "X" is also the one inside the file with the bad field. Saving must make a new task
    // and not take that file for the one to replace, so the list then holds two tasks, "Good" and
    // "X".
    ASSERT_EQ(
        FStore.Save(QStringLiteral("\\"), QStringLiteral("X"), MakeTask(QStringLiteral("/bin/x"), {}), other, error),
        0);
    EXPECT_EQ(ReadAll(damaged), QByteArray("{\"format\": \"Quorvane6 scheduled task\", \"name\": "));
    EXPECT_EQ(ReadAll(foreign), QByteArray("{\"some\": \"other program\"}"));
    EXPECT_TRUE(ReadAll(badField).contains("three"));
    EXPECT_EQ(List().size(), 2u);
}

// Only a regular task file is read: a FIFO in the store is refused at once instead of holding the run for good, a
// link is not followed, and a file larger than any task file is damaged and not read. Should the read of the FIFO
// block all the same, the test opens it for writing so that it ends.
TEST_F(TaskStoreTest, SpecialLinkedAndOversizedTaskFilesAreRefusedWithoutWaiting)
{
    TStoredTask saved;
    QString error;
    ASSERT_EQ(
        FStore.Save(QStringLiteral("\\"), QStringLiteral("Good"), MakeTask(QStringLiteral("/bin/a"), {}), saved, error),
        0);
    const QString outside = FDir.filePath(QStringLiteral("outside.task"));
    // The link's target is a copy of a good task, so a refusal can come from the link itself and
    // not from what it leads to.
    WriteAll(outside, ReadAll(saved.FileName));
    const auto entry = [this](const char* Id) { return FStore.Root() + u'/' + QString::fromLatin1(Id) + ".task"; };
    const char* fifo = "0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11";
    const char* link = "6f0e4c44-8a0b-4a39-8d36-0a3ad5b0b1f2";
    const char* large = "7a1e4c44-8a0b-4a39-8d36-0a3ad5b0b1f2";
    ASSERT_EQ(mkfifo(QFile::encodeName(entry(fifo)).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside, entry(link)));
    {
        // Starts with the bytes of a good task and is then grown to one byte above the limit, the
        // smallest size that must be refused.
        QFile file(entry(large));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(ReadAll(saved.FileName)) > 0);
        ASSERT_TRUE(file.resize(MaxSettingsFileSize + 1)); // sparse: no disk space taken
    }
    struct Case
    {
        const char* Id;
        QString Error;
    };
    // The reasons are the system's texts of the codes.
    const Case cases[] = {
        {fifo, "The task file \"" + entry(fifo) + "\" cannot be read: " + SystemErrorMsg(WinError::BadFileType)},
        {link, "The task file \"" + entry(link) + "\" cannot be read: " + SystemErrorMsg(WinError::StoppedOnSymlink)},
        {large, "The task file \"" + entry(large) + "\" is damaged: " + SystemErrorMsg(WinError::FileTooLarge)},
    };
    for (const Case& c : cases) {
        // The load runs on its own thread so that the test can notice a read that hangs. The
        // lambda refers to locals of this loop, which is sound because load.get() below waits for
        // it within the same pass.
        auto load = std::async(std::launch::async, [&] {
            TStoredTask task;
            QString loadError;
            const qint32 code = FStore.Load(QString::fromLatin1(c.Id), task, loadError);
            return std::pair(code, loadError);
        });
        const bool blocked = load.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
        // Runs only after the five seconds have passed. Opening a FIFO for writing releases a
        // reader waiting in open, and closing it again gives that reader the end of the file.
        // Without this load.get() would wait for good. O_NONBLOCK keeps the test from hanging too:
        // with no reader the open fails at once.
        for (int i = 0; blocked && i < 2 && load.wait_for(std::chrono::seconds(1)) == std::future_status::timeout;
             ++i) {
            if (const int fd = open(QFile::encodeName(entry(fifo)).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                fd >= 0)
                close(fd);
        }
        EXPECT_FALSE(blocked) << c.Id;
        const auto [code, loadError] = load.get();
        EXPECT_NE(code, 0) << c.Id;
        EXPECT_EQ(loadError.toStdString(), c.Error.toStdString());
    }
    QStringList problems;
    // Of the four entries in the folder, the saved task is listed, the link and the large file are
    // problems, and the FIFO is neither.
    EXPECT_EQ(List(&problems).size(), 1u);
    EXPECT_EQ(problems.size(), 2) << problems.join(u'|').toStdString() << " (the FIFO is no file of the list)";
}

// A trigger's boundary that cannot be read would start the task before its time or never let it end: such a file
// is damaged, and the message names the key. ISO boundaries with and without a zone read.
TEST_F(TaskStoreTest, BoundaryThatCannotBeReadIsDamage)
{
    // No file is written here: the bytes go straight to ParseTaskFile, and the name is expected
    // back in the error text.
    const QString fileName = FStore.Root() + QStringLiteral("/0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11.task");
    const auto file = [](const char* Trigger) {
        return QByteArray("{\"format\": \"Quorvane6 scheduled task\", \"version\": 1, \"name\": \"X\", "
                          "\"definition\": {\"triggers\": [{") +
               Trigger + "}]}}";
    };
    struct Case
    {
        const char* Trigger;
        const char* Problem; // empty: the file reads
    };
    // An empty boundary reads without error, unlike a text that is no ISO date. In the last case
    // the start is good and the end is not, so the message must name the key at fault and not
    // merely the first one.
    const Case cases[] = {
        {"\"startBoundary\": \"2026-12-14T08:30:00\", \"endBoundary\": \"2027-01-01T00:00:00+01:00\"", ""},
        {"\"startBoundary\": \"\"", ""},
        {"\"startBoundary\": \"14.12.2026 08:30\"", "Invalid value for \"startBoundary\": \"14.12.2026 08:30\""},
        {"\"startBoundary\": \"2026-12-14T08:30:00\", \"endBoundary\": \"14 Dec 2027\"",
         "Invalid value for \"endBoundary\": \"14 Dec 2027\""},
    };
    for (const Case& c : cases) {
        TStoredTask task;
        QString error;
        const qint32 code = ParseTaskFile(file(c.Trigger), fileName, task, error);
        if (*c.Problem == '\0') {
            EXPECT_EQ(code, 0) << c.Trigger << " " << error.toStdString();
        } else {
            EXPECT_NE(code, 0) << c.Trigger;
            EXPECT_EQ(error, "The task file \"" + fileName + "\" is damaged: " + c.Problem) << c.Trigger;
        }
    }
}

// The id becomes part of a file name, so one task must have one spelling: lower case, with
// hyphens, without braces.
TEST(TaskIdTest, OnlyTheCanonicalSpellingOfAUuidIsATaskId)
{
    const QString id = QStringLiteral("0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11");
    struct Case
    {
        QString Text;
        bool IsId;
    };
    // Several of these would pass a lenient check: UUID parsers often take braces or capitals, and
    // a pattern ending in "$" can match before a final line break. The all-zero UUID has the right
    // shape and is refused as well.
    const Case cases[] = {
        {id, true},
        {id.toUpper(), false},
        {u'{' + id + u'}', false},
        {id + QStringLiteral("/../../x"), false},
        {id + QStringLiteral("\n"), false},
        {u' ' + id, false},
        {QStringLiteral("0b8e3a640f5c4bd49a56f3bb0d1a3c11"), false},
        {QStringLiteral("00000000-0000-0000-0000-000000000000"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTaskId(c.Text), c.IsId) << c.Text.toStdString();
}

// An id that only begins with a task id, or is spelled otherwise, names no file of the store, and none above it:
// nothing is read or rewritten there.
TEST_F(TaskStoreTest, AnIdReachesNothingOutsideTheStore)
{
    const QString id = QStringLiteral("0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11");
    QString error;
    TStoredTask saved;
    ASSERT_EQ(FStore.Save(QStringLiteral("\\"), QStringLiteral("Outside"), MakeTask(QStringLiteral("/bin/a"), {}),
                          saved, error),
              0);
    // A readable task file beside the store, and a task folder named like an id, through which a path leads there.
    const QString outside = FDir.filePath(QStringLiteral("outside.task"));
    const QByteArray content = ReadAll(saved.FileName);
    WriteAll(outside, content);
    ASSERT_TRUE(QFile::remove(saved.FileName));
    // The folder has to exist for the path to resolve: from the store root, "<id>/../.." goes into
    // the folder, back to the root and up to the temporary folder, where "outside.task" lies.
    // Without it the load would fail for lack of a folder and prove nothing.
    ASSERT_EQ(FStore.CreateFolder(QStringLiteral("\\"), id, error), 0);
    // A good task under the upper-case id, so that this spelling is refused although a file of
    // that name exists in the tree.
    WriteAll(FStore.Root() + u'/' + id + QStringLiteral("/") + id.toUpper() + QStringLiteral(".task"), content);

    // Loading and both changing calls must refuse each spelling, since a change that went through
    // would rewrite the file outside.
    for (const QString& bad : {id + QStringLiteral("/../../outside"), u'{' + id + u'}', id.toUpper()}) {
        TStoredTask loaded;
        EXPECT_EQ(FStore.Load(bad, loaded, error), static_cast<qint32>(0x80070002u)) << bad.toStdString();
        EXPECT_NE(FStore.RecordRun(bad, QDateTime::currentDateTime(), 7, error), 0) << bad.toStdString();
        EXPECT_NE(FStore.SetEnabled(bad, false, error), 0) << bad.toStdString();
    }
    EXPECT_EQ(ReadAll(outside), content);
}

// Only a file named by a task id is a task: another name would reach the system's unit names and lines.
TEST_F(TaskStoreTest, FilesNotNamedByATaskIdAreNoTasks)
{
    TStoredTask saved;
    QString error;
    ASSERT_EQ(
        FStore.Save(QStringLiteral("\\"), QStringLiteral("Good"), MakeTask(QStringLiteral("/bin/a"), {}), saved, error),
        0);
    const QByteArray content = ReadAll(saved.FileName);
    // The content is that of a good task, so the name is the only ground for refusal: no UUID, a
    // line break inside the name, and a UUID in capitals.
    for (const char* name : {"Daily.task", "line\nbreak.task", "0B8E3A64-0F5C-4BD4-9A56-F3BB0D1A3C11.task"})
        WriteAll(FStore.Root() + u'/' + QString::fromUtf8(name), content);
    QStringList problems;
    const auto tasks = List(&problems);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Id, saved.Id);
    EXPECT_EQ(problems.size(), 3) << problems.join(u'\n').toStdString();
    EXPECT_EQ(problems.filter(QStringLiteral("is not a scheduled task of Quorvane")).size(), 3);
}

TEST_F(TaskStoreTest, AReadOnlyStoreRefusesChangesAndLosesNothing)
{
    TStoredTask saved;
    QString error;
    ASSERT_EQ(
        FStore.Save(QStringLiteral("\\"), QStringLiteral("Kept"), MakeTask(QStringLiteral("/bin/a"), {}), saved, error),
        0);
    const QByteArray before = ReadAll(saved.FileName);
    // Creating, renaming and deleting files need write permission on the folder, not on the file,
    // so this blocks saving and deleting while listing still works.
    QFile::setPermissions(FStore.Root(), QFile::ReadOwner | QFile::ExeOwner);
    // Root may write in spite of the permission bits, which would make the refusals below fail to
    // appear. The permissions are put back before the skip so that the temporary folder can be
    // removed.
    if (QFileInfo(FStore.Root()).isWritable()) {
        QFile::setPermissions(FStore.Root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "permissions do not hold for this user (root)";
    }
    // Saves over the existing name with another program path. The code must be 0x80070005, access
    // denied, and the old file must keep its bytes.
    const qint32 code =
        FStore.Save(QStringLiteral("\\"), QStringLiteral("Kept"), MakeTask(QStringLiteral("/bin/b"), {}), saved, error);
    EXPECT_EQ(code, static_cast<qint32>(0x80070005u));
    EXPECT_FALSE(error.isEmpty());
    TStoredTask deleted;
    EXPECT_NE(FStore.Delete(QStringLiteral("\\"), QStringLiteral("Kept"), deleted, error), 0);
    EXPECT_EQ(List().size(), 1u);
    // Reached even when a check above fails, because those use EXPECT and do not leave the test.
    QFile::setPermissions(FStore.Root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadAll(saved.FileName), before);
}

// Two programs saving at once: every task of both arrives, and a name saved by both is one task.
TEST_F(TaskStoreTest, ConcurrentSavesLoseNothing)
{
    constexpr int PerWriter = 25;
    const auto writer = [this](const QString& Prefix) {
        TTaskStore store(FStore.Root()); // a store object of its own, as another program has
        for (int i = 0; i < PerWriter; ++i) {
            TStoredTask saved;
            QString error;
            EXPECT_EQ(store.Save(QStringLiteral("\\"), Prefix + QString::number(i),
                                 MakeTask(QStringLiteral("/bin/a"), {}), saved, error),
                      0)
                << error.toStdString();
            // Both writers save the same "Shared" names with different programs, so one may
            // replace the task while the other works on it.
            EXPECT_EQ(store.Save(QStringLiteral("\\"), QStringLiteral("Shared %1").arg(i),
                                 MakeTask(QStringLiteral("/bin/") + Prefix, {}), saved, error),
                      0)
                << error.toStdString();
            // saved now holds the shared task. Recording by its id must succeed even if the other
            // writer has just saved that name again, which relies on the id surviving a
            // replacement.
            EXPECT_EQ(store.RecordRun(saved.Id, QDateTime::currentDateTime(), i, error), 0) << error.toStdString();
        }
    };
    std::thread a(writer, QStringLiteral("A"));
    std::thread b(writer, QStringLiteral("B"));
    a.join();
    b.join();
    QStringList problems;
    // 25 tasks with prefix A, 25 with prefix B and 25 shared ones make 75. A shared name stored
    // twice would raise the count, a lost save would lower it, and a half-written file would show
    // up as a problem.
    EXPECT_EQ(List(&problems).size(), 3u * PerWriter);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(TaskStoreTest, FoldersAndBadNames)
{
    QString error;
    TStoredTask saved;
    // A slash separates path parts, so the name is refused with 0x8007007B, invalid name.
    EXPECT_EQ(
        FStore.Save(QStringLiteral("\\"), QStringLiteral("a/b"), MakeTask(QStringLiteral("/bin/a"), {}), saved, error),
        static_cast<qint32>(0x8007007Bu));
    // Saving does not create a missing folder: the answer is 0x80070003, path not found.
    EXPECT_EQ(FStore.Save(QStringLiteral("\\Missing"), QStringLiteral("x"), MakeTask(QStringLiteral("/bin/a"), {}),
                          saved, error),
              static_cast<qint32>(0x80070003u));
    // Both saves above were refused, so nothing so far guarantees that the store folder exists.
    ASSERT_TRUE(QDir().mkpath(FStore.Root()));
    EXPECT_EQ(FStore.CreateFolder(QStringLiteral("\\"), QStringLiteral("Sub"), error), 0);
    EXPECT_EQ(
        FStore.Save(QStringLiteral("\\Sub"), QStringLiteral("x"), MakeTask(QStringLiteral("/bin/a"), {}), saved, error),
        0);
    EXPECT_EQ(saved.Folder, QStringLiteral("\\Sub"));
    TStoredTask loaded;
    // The id alone is enough to find a task in a subfolder, and the folder is reported with it.
    ASSERT_EQ(FStore.Load(saved.Id, loaded, error), 0);
    EXPECT_EQ(loaded.Folder, QStringLiteral("\\Sub"));
    // A folder that still holds tasks stays.
    EXPECT_EQ(FStore.DeleteFolder(QStringLiteral("\\"), QStringLiteral("Sub"), error),
              static_cast<qint32>(0x80070091u));
    // The refusal, 0x80070091 for a folder that is not empty, must come before anything in it is
    // deleted.
    EXPECT_TRUE(QFileInfo::exists(saved.FileName));
}

} // namespace
