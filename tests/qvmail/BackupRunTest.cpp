/*
 * Runs TBackupRun through its two ways in, StartBackup for a run from the window and CheckForce
 * for an unattended one, and checks how each ends. The base fixture sets up a run that would
 * succeed, and most tests change one part of it. A fake main program ends as told and records its
 * arguments and job, so a missing record file shows that it did not run. MessageBoxScript collects
 * the error boxes, and a mock logind collects the action after the run. These helpers have to
 * exist before the call they watch.
 */
#include "qvmail/BackupRun.h"

#include "foundation/ProgramInfo.h"
#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/LogindMock.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace QvMail;

namespace {

// A backup run with a profile, a job folder and a destination in a temporary folder whose names hold blanks,
// and the fake main program.
class BackupRunTest : public ::testing::Test
{
protected:
    // Creates the profile folder only. The job folder and the destination are just named here, so
    // a test can tell from their existence whether the run made them.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ProfileDir = Dir.filePath(QStringLiteral("tb/abc.default-release"));
        ASSERT_TRUE(QDir().mkpath(ProfileDir));
        Run.Profiles.AddProfile(QStringLiteral("My Mails"), QStringLiteral("abc.default-release"), ProfileDir, true,
                                true);
        // The profile list is filled by hand, so the flag has to be set with it; with the flag
        // off, CheckForce ends with usNoProfiles.
        Run.ProfFound = true;
        Run.MailProfile = QStringLiteral("My Mails");
        Run.QvPath = FakeMainProgramPath();
        // The slash at the end is needed: JobFileName puts "tb-" and the profile's name directly
        // behind this text.
        Run.JobDir = Dir.filePath(QStringLiteral("job folder")) + u'/';
        Run.RealDir = Dir.filePath(QStringLiteral("back ups/mail"));
        Run.Job.ProfileDir = ProfileDir;
        Run.Job.Destination = Run.RealDir;
        Record = Dir.filePath(QStringLiteral("record.txt"));
    }

    // The error texts as the user reads them in the window (at the window's position, without prefix).
    void ShowInWindow()
    {
        // Tests that leave DialogPosition unset get the unattended form of the texts, with the
        // program's internal name and a line break in front.
        Run.DialogPosition = [] { return std::optional<QPoint>(QPoint(10, 10)); };
    }

    // Deletes the folder and its contents when the fixture goes. Each test gets a new fixture, so
    // no job, record or destination carries over to the next test.
    QTemporaryDir Dir;
    QString ProfileDir;
    QString Record;
    TBackupRun Run;
};

TEST_F(BackupRunTest, StartsTheMainProgramWithJobAndOptionsAsSeparateArguments)
{
    ShowInWindow();
    MessageBoxScript boxes;
    // The first argument is the exit code, the third the signal that ends the fake, and the last
    // the file it writes its record to.
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    // StartBackup is called directly here and needs the job folder to be there. Tests that go
    // through CheckForce can leave this out, since that path makes the folder itself.
    ASSERT_TRUE(QDir().mkpath(Run.JobDir));
    const QString job = Run.JobFileName();
    EXPECT_EQ(job, Run.JobDir + "tb-My Mails.buj");

    EXPECT_EQ(Run.StartBackup(job, false), 0);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();

    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record);
    // Comparing lists rather than one joined string shows that the blanks in "job folder/tb-My
    // Mails.buj" do not split the path into several arguments. The prompt, the 5 seconds and the
    // normal status are the defaults of a run whose Status was not touched.
    EXPECT_EQ(record->Args,
              (QStringList{job, "/startapp:qvmail", "/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"}));
    // The main program read the job that was written for this run.
    EXPECT_TRUE(record->Job.contains("Destination=" + Run.RealDir)) << record->Job.toStdString();
    EXPECT_TRUE(record->Job.contains("Source=" + ProfileDir)) << record->Job.toStdString();

    // The destination was created and tells a restore where the profile lay.
    auto info = TUnicodeIniFile::CreateForRead(Run.RealDir + "/bu-profiles.ini");
    EXPECT_EQ(info->ReadString("My Mails", "Path", ""), ProfileDir);
}

// Profiles are found without regard to case: the job is the one of the profile as the list spells it, whatever
// spelling the command line used.
TEST_F(BackupRunTest, JobFileOfTheProfileAsListed)
{
    for (const char* typed : {"My Mails", "MY MAILS", "my mails"}) {
        Run.MailProfile = QString::fromUtf8(typed);
        EXPECT_EQ(Run.JobFileName().toStdString(), (Run.JobDir + "tb-My Mails.buj").toStdString()) << typed;
    }
}

// With true as its second argument, StartBackup uses Options.BuDir in place of RealDir. Prompt 3
// and delay 30 become "/prompt:error" and "/wait:30", while "/status:ontop" still comes from
// Status.
TEST_F(BackupRunTest, UnattendedRunTakesBackupDirAndStatusOfTheCommandLine)
{
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    ASSERT_TRUE(QDir().mkpath(Run.JobDir));
    const QString unattendedDest = Dir.filePath(QStringLiteral("night run"));
    Run.Options.BuDir = unattendedDest;
    Run.Options.StatusPrompt = 3;
    Run.Options.WaitDelay = 30;
    Run.Status.OnTop = true;

    EXPECT_EQ(Run.StartBackup(Run.JobFileName(), true), 0);
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record);
    // mid(1) skips the job path, which comes first and is checked in the test of the attended run.
    EXPECT_EQ(record->Args.mid(1),
              (QStringList{"/startapp:qvmail", "/prompt:error", "/wait:30", "/status:ontop", "/hide", "/force"}));
    EXPECT_TRUE(record->Job.contains("Destination=" + unattendedDest)) << record->Job.toStdString();
    EXPECT_TRUE(QFileInfo::exists(unattendedDest + "/bu-profiles.ini"));
    // The window's destination must not even be created when the command line names another one.
    EXPECT_FALSE(QFileInfo::exists(Run.RealDir));
}

// The prompt number picks the word, and the seconds are passed on only with "delay" and "error":
// {3, 99} gives "/wait:99", while {2, 5} gives no "/wait" at all. A number outside 0 to 4, here 9,
// is treated as "delay". Each case is checked for the window and for the command line, and both
// must give the same text.
TEST_F(BackupRunTest, StatusOptions)
{
    struct Case
    {
        int prompt;
        int seconds;
        bool onTop;
        const char* options;
    };
    const Case cases[] = {
        {0, 5, false, " /prompt:wait /status:normal /hide /force"},
        {1, 7, false, " /prompt:delay /wait:7 /status:normal /hide /force"},
        {2, 5, true, " /prompt:quiet /status:ontop /hide /force"},
        {3, 99, false, " /prompt:error /wait:99 /status:normal /hide /force"},
        {4, 5, false, " /prompt:silent /status:normal /hide /force"},
        {9, 5, false, " /prompt:delay /wait:5 /status:normal /hide /force"},
    };
    for (const Case& c : cases) {
        Run.Status = {c.prompt, c.seconds, c.onTop};
        EXPECT_EQ(Run.BuildStatusOptions(false).toStdString(), c.options);
        // An unattended run takes the command line's prompt and seconds, the window's "always on top".
        Run.Status = {};
        // Status was reset just above, so the prompt and seconds of the attended check cannot leak
        // into this one; only the "on top" flag is put back.
        Run.Status.OnTop = c.onTop;
        Run.Options.StatusPrompt = c.prompt;
        Run.Options.WaitDelay = c.seconds;
        EXPECT_EQ(Run.BuildStatusOptions(true).toStdString(), c.options);
    }
}

// Exit codes 1 to 6 are returned unchanged, each with its own text. Other failing codes are folded
// into usMainOtherExit, and an end by a signal gives usMainKilled; these share one text, so only
// the result tells them apart.
TEST_F(BackupRunTest, OutcomesOfTheMainProgram)
{
    ShowInWindow();
    struct Case
    {
        int exitCode;
        int signal;
        int result;
        const char* text; // empty: no box
    };
    // 128 + SIGTERM is 143, the number a shell reports for a child killed by SIGTERM. Here the
    // program itself exits with it, so it counts as another exit code and not as a kill.
    const Case cases[] = {
        {0, 0, 0, ""},
        {1, 0, 1, "Error reported by Quorvane: Task not found!"},
        {2, 0, 2, "Error reported by Quorvane: Destination path not found!"},
        {3, 0, 3, "Error reported by Quorvane: Source directory not found!"},
        {4, 0, 4, "Error reported by Quorvane: Errors during backup!"},
        {5, 0, 5, "Error reported by Quorvane: The backup was aborted by the user or due to an error!"},
        {6, 0, 6, "Error reported by Quorvane: Invalid task configuration!"},
        {9, 0, usMainOtherExit, "Error reported by Quorvane: Unexpected error!"},
        {128 + SIGTERM, 0, usMainOtherExit, "Error reported by Quorvane: Unexpected error!"},
        // a crash is never a success, and not taken for an exit code
        {0, SIGSEGV, usMainKilled, "Error reported by Quorvane: Unexpected error!"},
        {0, SIGKILL, usMainKilled, "Error reported by Quorvane: Unexpected error!"},
    };
    for (const Case& c : cases) {
        // A new script for each case, so that the texts of one case are not counted in the next.
        MessageBoxScript boxes;
        TFakeMainProgramEnv fake(c.exitCode, 0, c.signal);
        EXPECT_EQ(Run.RunQuorvane({FakeMainProgramPath(), "job.buj"}), c.result) << c.exitCode << "/" << c.signal;
        // An empty text becomes an empty list, not a list with one empty string, so the comparison
        // demands that no box appeared.
        const QStringList expected = *c.text ? QStringList{QString::fromUtf8(c.text)} : QStringList{};
        EXPECT_EQ(boxes.Texts(), expected) << c.exitCode << "/" << c.signal;
        if (!boxes.Shown().isEmpty()) {
            EXPECT_EQ(boxes.Shown()[0].DlgType, mdtError);
        }
    }
}

TEST_F(BackupRunTest, MainProgramThatCannotBeStarted)
{
    ShowInWindow();
    MessageBoxScript boxes;
    EXPECT_EQ(Run.RunQuorvane({Dir.filePath("no-such-program"), "job.buj"}), usMainNotStarted);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("Error on starting Quorvane: ")) << boxes.Texts()[0].toStdString();
    // The cause after the prefix comes from the system and may differ, so the test asks only that
    // there is one.
    EXPECT_GT(boxes.Texts()[0].size(), QStringLiteral("Error on starting Quorvane: ").size());
}

// The queued call cannot run before the first StartBackup waits and processes events. In that wait
// it sees the run as active, gets -1 for the second start and opens the gate, after which the fake
// main program can end and the first call returns 0. A wait that did not process events would
// never open the gate.
TEST_F(BackupRunTest, ASecondRunIsRefusedWhileTheFirstWaits)
{
    ShowInWindow();
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    // The main program runs until the click below was handled.
    const TFakeMainProgramGate gate(Dir.filePath(QStringLiteral("gate")));
    ASSERT_TRUE(QDir().mkpath(Run.JobDir));
    // Starts at a value other than -1, so a queued call that never ran would fail the check below.
    int second = 0;
    // The wait processes events: a click on "Start backup" meanwhile arrives as a queued call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            EXPECT_TRUE(Run.IsRunning());
            second = Run.StartBackup(Run.JobFileName(), false);
            gate.Open();
        },
        Qt::QueuedConnection);
    // The queued lambda refers to locals of this test. It runs inside this call, since the main
    // program cannot end before the gate opens, and so the locals are still alive.
    EXPECT_EQ(Run.StartBackup(Run.JobFileName(), false), 0);
    EXPECT_EQ(second, -1);
    EXPECT_FALSE(Run.IsRunning());
}

// Each unusable destination must end with usNoDestination and exactly one box. The checks at the
// end cover all the attempts together: no record and no job file may exist after any of them.
TEST_F(BackupRunTest, StopsBeforeTheMainProgramWhenTheDestinationIsUnusable)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ShowInWindow();
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    ASSERT_TRUE(QDir().mkpath(Run.JobDir));
    {
        MessageBoxScript boxes;
        Run.RealDir.clear();
        EXPECT_EQ(Run.StartBackup(Run.JobFileName(), false), usNoDestination);
        EXPECT_EQ(boxes.Texts(), QStringList{"Destination: No directory specified!"});
    }
    // A folder that cannot be made says why, in the words of the step that failed.
    const QString file = Dir.filePath("plain file");
    // An empty regular file serves as a parent folder, which makes creating "sub" below it fail
    // with ENOTDIR.
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString locked = Dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Without write permission nothing can be created inside, so "mail" already fails with EACCES.
    // The text still names the whole folder that was asked for.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const std::pair<QString, const char*> folders[] = {
        {file + "/sub", "Not a directory (ENOTDIR)"},
        {locked + "/mail/backup", "Permission denied (EACCES)"},
    };
    for (const auto& [folder, cause] : folders) {
        MessageBoxScript boxes;
        Run.RealDir = folder;
        EXPECT_EQ(Run.StartBackup(Run.JobFileName(), false), usNoDestination);
        EXPECT_EQ(boxes.Texts(), QStringList{"Could not create directory:\r\n\"" + folder + "\". " + cause});
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // A volume that is not mounted (the prompt was cancelled) keeps its name: never a folder in the current one.
        MessageBoxScript boxes;
        const QString cwd = QDir::currentPath();
        // If the name were taken as a relative path, the folder would appear in the current
        // directory. Moving that into the temporary folder lets the last check of this block look
        // for it there.
        ASSERT_TRUE(QDir::setCurrent(Dir.path()));
        Run.RealDir = ":QVNOSUCHLABEL:/mail";
        EXPECT_EQ(Run.StartBackup(Run.JobFileName(), false), usNoDestination);
        // The current directory belongs to the whole process, so it is put back before the checks
        // and does not affect later tests.
        QDir::setCurrent(cwd);
        EXPECT_EQ(boxes.Texts(), QStringList{"Could not create directory:\r\n\":QVNOSUCHLABEL:/mail\""});
        EXPECT_FALSE(QFileInfo::exists(Dir.filePath(":QVNOSUCHLABEL:")));
    }
    EXPECT_FALSE(QFileInfo::exists(Record)) << "the main program must not run";
    EXPECT_FALSE(QFileInfo::exists(Run.JobFileName())) << "no job is written for a run that cannot start";
}

// A destination that takes no "bu-profiles.ini" (here a folder of that name, which holds for root too) is
// reported, and the backup runs all the same.
TEST_F(BackupRunTest, UnwritableProfileInfoIsShownAndTheBackupRuns)
{
    ShowInWindow();
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    ASSERT_TRUE(QDir().mkpath(Run.JobDir));
    const QString info = Run.RealDir + "/bu-profiles.ini";
    // Creates the destination as well, with a folder where the file should go. "kept" inside it
    // shows at the end that the run did not clear the folder away to make room.
    ASSERT_TRUE(QDir().mkpath(info + "/kept"));
    EXPECT_EQ(Run.StartBackup(Run.JobFileName(), false), 0);
    EXPECT_EQ(boxes.Texts(), QStringList{"Error writing to \"" + info +
                                         "\". The file cannot be read: Not a regular file (0x000000de)"});
    EXPECT_TRUE(ReadFakeMainProgramRecord(Record));
    EXPECT_TRUE(QFileInfo(info + "/kept").isDir());
}

TEST_F(BackupRunTest, UnattendedErrorsNameTheProgram)
{
    MessageBoxScript boxes;
    Run.QvPath.clear();
    // CheckForce does nothing without this flag, so the missing main program would go unreported.
    Run.Options.Force = true;
    EXPECT_EQ(Run.CheckForce(), usNoMainProgram);
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Texts()[0], ProgramVersionInfo().InternalName + "\r\n\"Quorvane\" not found on this system!");
    // A negative x stands for a box without a position of its own, as no DialogPosition is set
    // here.
    EXPECT_LT(boxes.Shown()[0].Pos.x(), 0) << "centred";
}

TEST_F(BackupRunTest, WithoutForceNothingRuns)
{
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    // Options.Force is left unset, so the result must count as false, and neither a box nor a
    // record may appear.
    EXPECT_FALSE(Run.CheckForce());
    EXPECT_TRUE(boxes.Shown().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Record));
}

// The unattended run and the action after it, against a mock logind.
class UnattendedRunTest : public BackupRunTest
{
protected:
    // The base has to come first, as it builds the run that Force is then set on. "c5" is the
    // session the mock logind knows, and it turns up again in the calls that name a session.
    void SetUp() override
    {
        BackupRunTest::SetUp();
        StartLogindForTest(Logind, QStringLiteral("c5"));
        Run.Options.Force = true;
    }

    TLogindMock Logind;
    // Keeps the session of whoever starts the tests out of the run, so that "c5" can only come
    // from the mock.
    TScopedEnvVar SessionId{"XDG_SESSION_ID", std::nullopt};
};

// Each failed prerequisite shows its text, runs nothing, writes nothing and ends with its own status, without
// the action after the run.
TEST_F(UnattendedRunTest, FailedPrerequisites)
{
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    const QString plain = Dir.filePath("plain file");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString prefix = ProgramVersionInfo().InternalName + "\r\n";
    struct Case
    {
        const char* Title;
        std::function<void(TBackupRun&)> Break;
        QString Text;
        int Status;
    };
    // Each Break spoils one prerequisite and leaves the others intact, so the status and the text
    // can only come from that one.
    const Case cases[] = {
        {"no profiles", [](TBackupRun& R) { R.ProfFound = false; }, "No Thunderbird profiles found!", usNoProfiles},
        {"no main program", [](TBackupRun& R) { R.QvPath.clear(); }, "\"Quorvane\" not found on this system!",
         usNoMainProgram},
        // the parent is a regular file: no account can create the job folder
        {"job folder", [&](TBackupRun& R) { R.JobDir = plain + "/jobs/"; },
         "Error accessing directory: \"" + plain + "/jobs/\". Not a directory (ENOTDIR)", usNoJobFolder},
    };
    // Every case starts from this copy; otherwise the damage of one case would remain and hide the
    // next.
    const TBackupRun sound = Run;
    for (const Case& c : cases) {
        Run = sound;
        c.Break(Run);
        Run.Options.Force = true;
        // A shutdown is asked for on purpose: only then does an empty list of calls show that the
        // action was left out.
        Run.Options.LogOffMode = dmShutdown;
        MessageBoxScript boxes;
        EXPECT_EQ(Run.CheckForce(), c.Status) << c.Title;
        EXPECT_EQ(boxes.Texts(), QStringList{prefix + c.Text}) << c.Title;
        EXPECT_EQ(Logind.TakeActions(), "") << c.Title;
        EXPECT_FALSE(QFileInfo::exists(Record)) << c.Title;
        EXPECT_FALSE(QFileInfo::exists(Run.RealDir)) << c.Title;
    }
    // The file that stood in the way of the job folder must still be there, and still empty.
    EXPECT_EQ(QFileInfo(plain).size(), 0);
}

TEST_F(UnattendedRunTest, ActionAfterTheRun)
{
    struct Case
    {
        const char* args;
        const char* calls;
    };
    // The bar separates arguments on the left and calls on the right, so "/end:lockdown" locks the
    // session first and then powers off. False is logind's "interactive" argument: the user is not
    // asked for authorisation. An unknown word such as "hybrid" leads to no call, and the backup
    // still ends with usDone.
    const Case cases[] = {
        {"/end:shutdown", "PowerOff False"},
        {"/end:poweroff", "PowerOff False"},
        {"/end:restart", "Reboot False"},
        {"/end:logoff", "TerminateSession \"c5\""},
        {"/end:lockdown", "LockSession \"c5\"|PowerOff False"},
        {"/suspend:standby", "Suspend False"},
        {"/suspend:hibernate", "Hibernate False"},
        {"/end:restart|/suspend:standby", "Reboot False"}, // a shutdown leaves nothing to suspend
        {"/end:hybrid", ""},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes;
        TFakeMainProgramEnv fake(0, 0, 0, Record);
        // Removes the record of the case before, so that the check below proves that this case ran
        // the backup.
        QFile::remove(Record);
        // Replaces all the options, including the Force set in SetUp, and so "/force" has to be
        // among the arguments.
        Run.Options = ReadQvMailCommandLine(QString::fromUtf8(c.args).split(u'|') << "My Mails"
                                                                                  << "/force");
        EXPECT_EQ(Run.CheckForce(), usDone) << c.args;
        EXPECT_TRUE(QFileInfo::exists(Record)) << c.args << ": the backup ran before the action";
        EXPECT_EQ(Logind.TakeActions(), c.calls) << c.args;
        EXPECT_TRUE(boxes.Texts().isEmpty()) << c.args << ": " << boxes.Texts().join(u'|').toStdString();
    }
}

TEST_F(UnattendedRunTest, ARefusalShowsTheFailureText)
{
    // The last argument is Python code that the mock runs when the method is called. The box is
    // expected to show the message of the exception, here "Not allowed", and not the D-Bus error
    // name.
    ASSERT_TRUE(Logind.AddMethod(QStringLiteral("PowerOff"), QStringLiteral("b"), QString(),
                                 QStringLiteral("raise dbus.exceptions.DBusException('Not allowed', "
                                                "name='org.freedesktop.DBus.Error.AccessDenied')")));
    ASSERT_TRUE(Logind.AddMethod(QStringLiteral("Hibernate"), QStringLiteral("b"), QString(),
                                 QStringLiteral("raise dbus.exceptions.DBusException('No swap', "
                                                "name='org.freedesktop.DBus.Error.Failed')")));
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    const QString prefix = ProgramVersionInfo().InternalName + "\r\n";
    {
        MessageBoxScript boxes;
        Run.Options.LogOffMode = dmShutdown;
        EXPECT_TRUE(Run.CheckForce());
        EXPECT_EQ(boxes.Texts(), QStringList{prefix + "  *** Error on shutting down or logging off!\r\nNot allowed"});
    }
    {
        MessageBoxScript boxes;
        // The shutdown has to be taken back first, because with both set the suspend would be
        // skipped.
        Run.Options.LogOffMode = dmNone;
        Run.Options.SuspendMode = smHibernate;
        EXPECT_TRUE(Run.CheckForce());
        EXPECT_EQ(boxes.Texts(), QStringList{prefix + "  *** Error on suspending system!\r\nNo swap"});
    }
}

TEST_F(UnattendedRunTest, MissingProfileEndsWithoutTheAction)
{
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    Run.Options.LogOffMode = dmShutdown;
    Run.MailProfile = QStringLiteral("gone");
    EXPECT_EQ(Run.CheckForce(), usUnknownProfile);
    EXPECT_EQ(boxes.Texts(), QStringList{ProgramVersionInfo().InternalName + "\r\nProfile \"gone\" not found!"});
    EXPECT_EQ(Logind.TakeActions(), "");
    EXPECT_FALSE(QFileInfo::exists(Record));
}

// A profile whose folder went away, since start-up or before (profiles.ini still names it), is told apart from
// an unknown one, and ends the same way: nothing written, nothing run, no action.
TEST_F(UnattendedRunTest, VanishedProfileFolderEndsWithoutTheAction)
{
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    Run.Options.LogOffMode = dmShutdown;
    const QString goneDir = Dir.filePath(QStringLiteral("tb/old.profile"));
    Run.Profiles.AddVanished(QStringLiteral("Old"), goneDir);
    // "My Mails" was listed with a folder that is removed only below, while "old" was listed as
    // vanished from the start. The small "o" also shows that a vanished profile is found without
    // regard to case.
    for (const char* profile : {"My Mails", "old"}) {
        MessageBoxScript boxes;
        Run.MailProfile = QString::fromUtf8(profile);
        const QString dir = Run.MailProfile == "old" ? goneDir : ProfileDir;
        // Runs in both rounds; in the second the folder is already gone, which does no harm.
        QDir(ProfileDir).removeRecursively();
        EXPECT_EQ(Run.CheckForce(), usProfileDirGone) << profile;
        EXPECT_EQ(boxes.Texts(),
                  QStringList{ProgramVersionInfo().InternalName + "\r\nProfile directory not found: \"" + dir + "\""})
            << profile;
        EXPECT_EQ(Logind.TakeActions(), "") << profile;
    }
    EXPECT_FALSE(QFileInfo::exists(Record));
    // The name is written out because MailProfile is "old" by now, and JobFileName would no longer
    // mean the job of "My Mails".
    EXPECT_FALSE(QFileInfo::exists(Run.JobDir + "tb-My Mails.buj"));
    EXPECT_FALSE(QFileInfo::exists(Run.RealDir));
}

// A stored password that does not decode is none, and nothing is said for it: a job that does not use it backs up,
// one that encrypts with it is refused as one without its fixed password.
TEST_F(UnattendedRunTest, APasswordThatDoesNotDecodeIsNone)
{
    ASSERT_TRUE(QDir().mkpath(Run.JobDir));
    const QString job = Run.JobFileName();
    {
        MessageBoxScript boxes;
        TFakeMainProgramEnv fake(0, 0, 0, Record);
        // Encrypt and FixPassword together make the job depend on the stored password. As this one
        // counts as none, the run stops with usNoPassword before the main program.
        WriteBytes(job, "[Global]\r\nEncrypt=1\r\nFixPassword=1\r\nPassword=garbled~~\r\n");
        EXPECT_EQ(Run.CheckForce(), usNoPassword);
        EXPECT_EQ(boxes.Texts(), QStringList{ProgramVersionInfo().InternalName + "\r\n" + MissingPasswordText(job)});
        EXPECT_FALSE(QFileInfo::exists(Record));
    }
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Record);
    // The same undecodable text stands in two sections, but with Encrypt and FixPassword at 0
    // nothing needs it, so no box may appear.
    WriteBytes(job, "[Global]\r\nEncrypt=0\r\nFixPassword=0\r\nPassword=garbled~~\r\n[Mail]\r\nPassword=garbled~~\r\n");
    EXPECT_EQ(Run.CheckForce(), usDone);
    EXPECT_EQ(boxes.Texts(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(Record));
}

// Unlike a failed prerequisite, an error of the backup itself does not hold back the action: the
// status is the main program's 4 and the restart still follows.
TEST_F(UnattendedRunTest, FailedBackupStillPerformsTheAction)
{
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(4, 0, 0, Record);
    Run.Options.LogOffMode = dmRestart;
    EXPECT_EQ(Run.CheckForce(), 4);
    EXPECT_EQ(boxes.Texts(),
              QStringList{ProgramVersionInfo().InternalName + "\r\nError reported by Quorvane: Errors during backup!"});
    EXPECT_EQ(Logind.TakeActions(), "Reboot False");

    // Without a destination the backup does not start; the computer is restarted all the same.
    MessageBoxScript boxes2;
    Run.RealDir.clear();
    // The record of the first run would otherwise be taken for one of the second.
    QFile::remove(Record);
    EXPECT_EQ(Run.CheckForce(), usNoDestination);
    EXPECT_EQ(boxes2.Texts(),
              QStringList{ProgramVersionInfo().InternalName + "\r\nDestination: No directory specified!"});
    EXPECT_FALSE(QFileInfo::exists(Record));
    EXPECT_EQ(Logind.TakeActions(), "Reboot False");
}

// /erractions: spares the computer the action after the run when the run ends with an error of a class it names,
// and only then.
TEST_F(UnattendedRunTest, ErrorActionsSpareTheActionAfterTheirErrors)
{
    struct Case
    {
        int ExitCode; // of the main program; -1: no destination, the main program does not run
        const char* Mask;
        int Status;
        const char* Calls;
    };
    // The mask is a sum of bits, one for each class of error: 1 for exit code 1, 2 for exit code 2
    // and for a missing destination, 4 for 3, 8 for 6, and 16 for both 4 and 5. So 29, which is 16
    // + 8 + 4 + 1, lacks the 2, and a missing destination still restarts the computer. A success
    // restarts even with all five bits set, and the mask never changes the status.
    const Case cases[] = {
        {0, "31", usDone, "Reboot False"},
        {2, "2", 2, ""},
        {2, "5", 2, "Reboot False"},
        {1, "1", 1, ""},
        {3, "4", 3, ""},
        {6, "8", 6, ""},
        {6, "16", 6, "Reboot False"},
        {4, "16", 4, ""},
        {5, "16", 5, ""},
        {-1, "2", usNoDestination, ""},
        {-1, "29", usNoDestination, "Reboot False"},
    };
    const QString realDir = Run.RealDir;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.ExitCode) + " " + c.Mask;
        MessageBoxScript boxes;
        // The -1 is only a mark for "no destination" and not an exit code, so the fake gets 0 for
        // it.
        TFakeMainProgramEnv fake(qMax(c.ExitCode, 0), 0, 0, Record);
        Run.Options = ReadQvMailCommandLine({"My Mails", "/force", "/end:restart", "/erractions:" + QString(c.Mask)});
        // Set anew for each case from the saved value, since a case without a destination leaves
        // RealDir empty.
        Run.RealDir = c.ExitCode < 0 ? QString() : realDir;
        EXPECT_EQ(Run.CheckForce(), c.Status) << what;
        EXPECT_EQ(Logind.TakeActions(), c.Calls) << what;
    }
}

} // namespace
