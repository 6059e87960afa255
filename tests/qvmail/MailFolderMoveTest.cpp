#include "qvmail/MailFolderMove.h"

#include "platform/FolderListing.h"
#include "platform/MemIniFile.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/FakeProcessTable.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/SwappingRemoval.h"
#include "tests/fakes/TestAccess.h"
#include "tests/fakes/ThunderbirdFolder.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QvMail;

namespace {

mode_t ModeOf(const QString& Path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Nobody but its owner may write the moved profile Root or anything in it: no group or others' write bit, no
// access list, and no default list that what is made there later would inherit.
void ExpectNobodyElseWrites(const QString& Root, const std::string& What)
{
    QStringList entries{Root};
    QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    EXPECT_GT(entries.size(), 3) << What;
    for (const QString& entry : entries) {
        EXPECT_EQ(ModeOf(entry) & 022, 0u) << What << ": " << entry.toStdString();
        EXPECT_FALSE(HasAccessList(entry)) << What << ": " << entry.toStdString();
        EXPECT_FALSE(HasAccessList(entry, true)) << What << ": " << entry.toStdString();
    }
}

class MailFolderMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tb.FillRun(Run);
        ASSERT_TRUE(Run.ProfFound);
        // The boxes as the window shows them, without the program's name before them.
        Run.DialogPosition = [] { return std::optional<QPoint>(QPoint(10, 10)); };
        Before = Tb.Files();
        Inbox = ReadBytes(Tb.WorkDir + "/Mail/Local Folders/Inbox");
    }

    // The profile still lies where it was and Thunderbird's files are as they were.
    void ExpectUnchanged(const std::string& What)
    {
        EXPECT_EQ(Tb.Files(), Before) << What;
        EXPECT_EQ(ReadBytes(Tb.WorkDir + "/Mail/Local Folders/Inbox"), Inbox) << What;
        EXPECT_EQ(Run.Job.ProfileDir, Tb.WorkDir) << What;
    }

    TThunderbirdFolder Tb;
    TBackupRun Run;
    TFakeProcessTable Processes;
    QByteArray Before;
    QByteArray Inbox;
};

TEST_F(MailFolderMoveTest, MovesCopiesAndRepointsEveryEntryOfTheProfile)
{
    MessageBoxScript boxes;
    const QString target = Tb.Path("new place/work");
    TMailFolderMove move(Run, {}, Tb.Path("docs"));
    QList<TMailFolderMove::TPhase> phases;
    move.Progress = [&](TMailFolderMove::TPhase Phase, qint64, qint64) {
        if (phases.isEmpty() || phases.last() != Phase)
            phases << Phase;
    };
    ASSERT_TRUE(move.MoveTo(target));

    EXPECT_EQ(ReadBytes(target + "/Mail/Local Folders/Inbox"), Inbox);
    EXPECT_TRUE(QFileInfo(target + "/Mail/Local Folders/Trash").isFile());
    EXPECT_TRUE(QFileInfo(Tb.WorkDir).isDir()) << "the former folder stays as an empty folder";
    EXPECT_FALSE(FolderListing::HasEntries(Tb.WorkDir));
    EXPECT_EQ(Run.Job.ProfileDir, target);
    EXPECT_EQ(phases, (QList<TMailFolderMove::TPhase>{TMailFolderMove::mpCopying, TMailFolderMove::mpUpdating,
                                                      TMailFolderMove::mpRemoving}));
    EXPECT_EQ(boxes.Texts(), QStringList{"Mail data successfully moved to:\r\n\"" + target + "\""});

    const TMemIniFile profiles(Tb.TbDir + "/profiles.ini");
    EXPECT_EQ(profiles.ReadString("Profile2", "Path", ""), target);
    EXPECT_EQ(profiles.ReadString("Profile2", "IsRelative", ""), "0");
    EXPECT_EQ(profiles.ReadString("Profile2", "Name", ""), "work mail");
    EXPECT_EQ(profiles.ReadString("Profile2", "Default", ""), "1");
    EXPECT_EQ(profiles.ReadString("Profile0", "Path", ""), "abc.default") << "the other profile stays";
    EXPECT_EQ(profiles.ReadString("Profile1", "Path", ""), "gone.old");
    EXPECT_EQ(profiles.ReadString("InstallF0E1", "Default", ""), target);
    const TMemIniFile installs(Tb.TbDir + "/installs.ini");
    EXPECT_EQ(installs.ReadString("F0E1", "Default", ""), target);
    EXPECT_EQ(installs.ReadString("AB12", "Default", ""), "abc.default");
    EXPECT_FALSE(QFileInfo::exists(Tb.TbDir + "/.installs.ini.qvmail"));

    // Back into Thunderbird's folder: a relative entry again.
    ASSERT_TRUE(move.MoveTo(Tb.TbDir + "/profiles/work"));
    const TMemIniFile again(Tb.TbDir + "/profiles.ini");
    EXPECT_EQ(again.ReadString("Profile2", "Path", ""), "profiles/work");
    EXPECT_EQ(again.ReadString("Profile2", "IsRelative", ""), "1");
    EXPECT_EQ(TMemIniFile(Tb.TbDir + "/installs.ini").ReadString("F0E1", "Default", ""), "profiles/work");
    EXPECT_FALSE(FolderListing::HasEntries(target));
}

// Every refusal shows why and leaves the profile, Thunderbird's files and the target as they were; all but the
// lack of space come before anything is copied. A target is judged by the folders it lies in, whatever links
// lead there: through a link to the profile it lies in the profile.
TEST_F(MailFolderMoveTest, RefusalsChangeNothing)
{
    WriteBytes(Tb.Path("full/other.txt"), "x");
    const QString link = Tb.Path("maillink");
    ASSERT_TRUE(QFile::link(Tb.WorkDir, link));
    ASSERT_TRUE(QDir().mkpath(Tb.Path("small")));
    TFakeMountTable mounts;
    mounts.Add("/", "ext4");
    mounts.Add(Tb.Path("small"), "vfat", "SMALL");
    mounts.Spaces[Tb.Path("small")] = {1000000, 5000, 5000};
    struct Case
    {
        QString Target;
        QString Text; // what the box says
        bool Thunderbird = false;
        bool Copying = false; // refused once the copy has begun
    };
    const Case cases[] = {
        {Tb.WorkDir, "The source directory is the same as the destination directory:\r\n" + Tb.WorkDir},
        {Tb.WorkDir + "/", "The source directory is the same as the destination directory:\r\n" + Tb.WorkDir},
        {Tb.WorkDir + "/Mail/sub",
         "The destination directory lies inside the source directory:\r\n\"" + Tb.WorkDir + "/Mail/sub\""},
        {link, "The source directory is the same as the destination directory:\r\n" + link},
        {link + "/new", "The destination directory lies inside the source directory:\r\n\"" + link + "/new\""},
        {link + "/Mail/sub/new",
         "The destination directory lies inside the source directory:\r\n\"" + link + "/Mail/sub/new\""},
        {Tb.Path("full"), "The selected directory \"" + Tb.Path("full") + "\" is not empty!"},
        {Tb.Path("small/mail"), "No space left on device", false, true},
        {Tb.Path("later"), "Thunderbird is still running - cannot move mail data!", true},
    };
    for (const Case& c : cases) {
        const std::string what = c.Target.toStdString();
        const bool existed = QFileInfo::exists(c.Target);
        MessageBoxScript boxes;
        Processes.Entries.clear();
        if (c.Thunderbird)
            Processes.Add("thunderbird-bin");
        TMailFolderMove move(Run, {}, Tb.Path("docs"));
        bool copying = false;
        move.Progress = [&](TMailFolderMove::TPhase, qint64, qint64) { copying = true; };
        EXPECT_FALSE(move.MoveTo(c.Target)) << what;
        ASSERT_EQ(boxes.Texts().size(), 1) << what;
        EXPECT_TRUE(boxes.Texts().first().contains(c.Text)) << boxes.Texts().first().toStdString();
        EXPECT_EQ(copying, c.Copying) << what;
        EXPECT_EQ(QFileInfo::exists(c.Target), existed) << what;
        ExpectUnchanged(what);
        EXPECT_FALSE(QFileInfo::exists(Tb.Path("small/mail/Mail"))) << what;
        EXPECT_FALSE(QFileInfo::exists(Tb.WorkDir + "/Mail/sub")) << what;
    }
    EXPECT_EQ(ReadBytes(Tb.Path("full/other.txt")), "x");
}

// A profile that only its folder kept private (Thunderbird makes it 0700 and its mail files 0644) is as private
// in its new place: the target gets the profile folder's bits, every folder and file of the copy its source's.
TEST_F(MailFolderMoveTest, AMovedProfileStaysAsPrivateAsItWas)
{
    const TScopedUmask umask(022);
    const std::pair<QString, mode_t> modes[] = {
        {"", 0700},
        {"/Mail", 0700},
        {"/Mail/Local Folders", 0750},
        {"/prefs.js", 0600},
        {"/Mail/Local Folders/Inbox", 0644},
    };
    // Files first, so that their folders can still be entered.
    for (auto it = std::rbegin(modes); it != std::rend(modes); ++it)
        ASSERT_EQ(::chmod(QFile::encodeName(Tb.WorkDir + it->first).constData(), it->second), 0);
    MessageBoxScript boxes;
    const QString target = Tb.Path("new place/work");
    ASSERT_TRUE(TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(target));
    for (const auto& [name, mode] : modes)
        EXPECT_EQ(ModeOf(target + name), mode) << name.toStdString();
    EXPECT_EQ(ReadBytes(target + "/Mail/Local Folders/Inbox"), Inbox);
}

// A target folder that another user owns is refused before anything is copied: its owner could read the mail
// there or replace it.
TEST_F(MailFolderMoveTest, RefusesAFolderOfAnotherUser)
{
    // An empty folder given to another user where the test may do that, else the root folder, which is not empty
    // but belongs to another user first.
    QString foreign = QStringLiteral("/");
    if (::geteuid() == 0) {
        foreign = Tb.Path("foreign");
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    } else if (QFileInfo(foreign).ownerId() == ::geteuid()) {
        GTEST_SKIP() << "the test user owns the root folder";
    }
    MessageBoxScript boxes;
    EXPECT_FALSE(TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(foreign));
    EXPECT_EQ(boxes.Texts(), QStringList{"The directory \"" + foreign +
                                         "\" belongs to another user, who could read or change the mail data in "
                                         "it.\r\nPlease select a directory of your own."});
    ExpectUnchanged("foreign");
    if (::geteuid() == 0) {
        EXPECT_FALSE(FolderListing::HasEntries(foreign));
    }
}

// A moved profile never ends in a folder that others may write, nor below one where others could rename it away and
// put a folder of theirs in its place: an empty target of the user's own is made as private as the profile first;
// a target, new or existing, below a folder that others may write without the sticky bit is refused.
TEST_F(MailFolderMoveTest, TheTargetIsPrivateAndCannotBeTakenAway)
{
    ASSERT_EQ(::chmod(QFile::encodeName(Tb.WorkDir).constData(), 0700), 0);
    const QString open = Tb.Path("open");
    const QString sticky = Tb.Path("sticky");
    const QString wide = Tb.Path("wide");
    const TScopedUmask umask(022);
    for (const QString& folder : {open + "/existing", sticky, wide})
        ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [folder, mode] : {std::pair{open, 0777}, {sticky, 01777}, {wide, 0777}})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
    const QString takenAway = "\", where other users could rename it away and put a directory of theirs in its "
                              "place.\r\nPlease select a directory of your own.";
    struct Case
    {
        QString Target;
        QString Refusal; // empty where the move goes
    };
    const Case cases[] = {
        {open + "/new", "The directory \"" + open + "/new\" lies in \"" + open + takenAway},
        {open + "/existing", "The directory \"" + open + "/existing\" lies in \"" + open + takenAway},
        {open + "/existing/deeper", "The directory \"" + open + "/existing/deeper\" lies in \"" + open + takenAway},
        {sticky + "/new", ""},
        {wide, ""},
    };
    for (const Case& c : cases) {
        const std::string what = c.Target.toStdString();
        const bool existed = QFileInfo(c.Target).isDir();
        MessageBoxScript boxes;
        const bool moved = TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(c.Target);
        ASSERT_EQ(boxes.Texts().size(), 1) << what;
        if (!c.Refusal.isEmpty()) {
            EXPECT_FALSE(moved) << what;
            EXPECT_EQ(boxes.Texts().first().toStdString(), c.Refusal.toStdString());
            ExpectUnchanged(what);
            EXPECT_EQ(QFileInfo(c.Target).isDir(), existed) << what;
            continue;
        }
        EXPECT_TRUE(moved) << boxes.Texts().first().toStdString();
        EXPECT_EQ(ModeOf(c.Target), 0700u) << what;
        EXPECT_EQ(ReadBytes(c.Target + "/Mail/Local Folders/Inbox"), Inbox) << what;
        // Back, for the next case.
        MessageBoxScript back;
        ASSERT_TRUE(TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(Tb.WorkDir)) << what;
        ASSERT_EQ(::chmod(QFile::encodeName(Tb.WorkDir).constData(), 0700), 0);
    }
    EXPECT_EQ(ModeOf(open + "/existing"), 0755u) << "a target below a folder that others may write stays as it was";
}

// Under umask 002 with a private group (a group of the user's alone) the documents folder and the folders made in
// it may be written by that group, which is nobody else: the move into the picker's start folder, or a new folder
// there, goes, and the moved mail stays private. Where a group with other members, or another account's primary
// group, may write the documents folder, others could rename the target away: refused, and what the move made
// goes again.
TEST_F(MailFolderMoveTest, UnderUmask002ThePrivateGroupsFoldersTakeTheMail)
{
    const TTestGroups groups = TTestGroups::OfTestUser();
    if (!groups.Private || !groups.Listed || !groups.Primary)
        GTEST_SKIP() << "the groups of the test user qvtester are missing; scripts/test.sh as root makes them";
    const TScopedUmask umask(002);
    const QString docs = Tb.Path("home/Documents");
    ASSERT_TRUE(QDir().mkpath(docs));
    ASSERT_EQ(ModeOf(docs), 0775u);

    // The picker's start folder, which the move makes, taken as offered.
    TMailDialogs dialogs;
    dialogs.SelectFolder = [](const QString&, const QString&, QString&) { return true; };
    {
        MessageBoxScript boxes({mrYes});
        ASSERT_TRUE(TMailFolderMove(Run, dialogs, docs).Execute()) << boxes.Texts().join('|').toStdString();
    }
    EXPECT_EQ(Run.Job.ProfileDir, docs + "/Mail");
    EXPECT_EQ(ReadBytes(docs + "/Mail/Mail/Local Folders/Inbox"), Inbox);
    ExpectNobodyElseWrites(docs + "/Mail", "the start folder");

    const QString deeper = docs + "/new/mail";
    {
        MessageBoxScript boxes;
        ASSERT_TRUE(TMailFolderMove(Run, {}, docs).MoveTo(deeper)) << boxes.Texts().join('|').toStdString();
    }
    EXPECT_EQ(ModeOf(docs + "/new"), 0775u) << "a parent made as any new folder";
    EXPECT_EQ(ReadBytes(deeper + "/Mail/Local Folders/Inbox"), Inbox);
    ExpectNobodyElseWrites(deeper, "a new folder");

    for (const gid_t shared : {*groups.Listed, *groups.Primary}) {
        ASSERT_EQ(::chown(QFile::encodeName(docs).constData(), static_cast<uid_t>(-1), shared), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(docs).constData(), 0775), 0);
        MessageBoxScript boxes;
        EXPECT_FALSE(TMailFolderMove(Run, {}, docs).MoveTo(docs + "/shared/mail")) << shared;
        EXPECT_EQ(boxes.Texts(), QStringList{"The directory \"" + docs + "/shared/mail\" lies in \"" + docs +
                                             "\", where other users could rename it away and put a directory of "
                                             "theirs in its place.\r\nPlease select a directory of your own."});
        EXPECT_FALSE(QFileInfo::exists(docs + "/shared")) << shared;
        EXPECT_EQ(Run.Job.ProfileDir, deeper);
    }
}

// Access lists are judged as the bits are, and give nobody else the mail: an existing target of the user's that
// another user may write by its list is made private (the list goes); a parent that another user may write by its
// list is refused; a parent's default list, which a new target would inherit and hand on to the mail in it, is not
// inherited; a folder made below such a parent has inherited that list already and is refused, and goes again.
TEST_F(MailFolderMoveTest, AccessListsGiveNobodyElseTheMail)
{
    const TTestGroups groups = TTestGroups::OfTestUser();
    if (!groups.OtherUser)
        GTEST_SKIP() << "the account qvother is missing; scripts/test.sh as root makes it";
    const uid_t other = *groups.OtherUser;
    const std::initializer_list<TAclEntry> othersWrite = {
        {AclUserObj, 7}, {AclUser, 7, other}, {AclGroupObj, 5}, {AclMask, 7}, {AclOther, 5}};
    for (const char* folder : {"listed", "open", "inherits", "inherited"})
        ASSERT_TRUE(QDir().mkpath(Tb.Path(folder)));
    if (SetAccessList(Tb.Path("listed"), othersWrite) == EOPNOTSUPP)
        GTEST_SKIP() << "the file system keeps no access lists";
    ASSERT_EQ(SetAccessList(Tb.Path("open"), othersWrite), 0);
    for (const char* folder : {"inherits", "inherited"})
        ASSERT_EQ(SetAccessList(Tb.Path(folder), othersWrite, true), 0);
    const QString takenAway = "\", where other users could rename it away and put a directory of theirs in its "
                              "place.\r\nPlease select a directory of your own.";
    struct Case
    {
        QString Target;
        QString Refusal;   // empty where the move goes
        QString Made = {}; // a folder that the move makes and that goes again after a refusal
    };
    const Case cases[] = {
        {Tb.Path("listed"), ""},
        {Tb.Path("open/new"), "The directory \"" + Tb.Path("open/new") + "\" lies in \"" + Tb.Path("open") + takenAway,
         Tb.Path("open/new")},
        {Tb.Path("inherits/new"), ""},
        {Tb.Path("inherited/made/new"),
         "The directory \"" + Tb.Path("inherited/made/new") + "\" lies in \"" + Tb.Path("inherited/made") + takenAway,
         Tb.Path("inherited/made")},
    };
    for (const Case& c : cases) {
        const std::string what = c.Target.toStdString();
        MessageBoxScript boxes;
        const bool moved = TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(c.Target);
        ASSERT_EQ(boxes.Texts().size(), 1) << what;
        if (!c.Refusal.isEmpty()) {
            EXPECT_FALSE(moved) << what;
            EXPECT_EQ(boxes.Texts().first().toStdString(), c.Refusal.toStdString());
            EXPECT_FALSE(QFileInfo::exists(c.Made)) << what;
            ExpectUnchanged(what);
            continue;
        }
        ASSERT_TRUE(moved) << boxes.Texts().first().toStdString();
        ExpectNobodyElseWrites(c.Target, what);
        WriteBytes(c.Target + "/Mail/later", "new mail");
        EXPECT_FALSE(HasAccessList(c.Target + "/Mail/later")) << what;
        // Back, for the next case.
        MessageBoxScript back;
        ASSERT_TRUE(TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(Tb.WorkDir)) << what;
    }
}

// A move that fails after the target was made removes the folders that it made for the target, and only those.
TEST_F(MailFolderMoveTest, AFailedMoveRemovesTheFoldersItMade)
{
    // A FIFO makes the copy fail once "Mail" has been made in the target.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Tb.WorkDir + "/Mail/Local Folders/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(Tb.Path("kept")));
    struct Case
    {
        QString Target;
        QString Gone; // the outermost folder made
        QString Kept; // the folder it was made in, empty
    };
    const Case cases[] = {
        {Tb.Path("made/a/target"), Tb.Path("made"), Tb.Path("")},
        {Tb.Path("kept/a/target"), Tb.Path("kept/a"), Tb.Path("kept")},
    };
    for (const Case& c : cases) {
        const std::string what = c.Target.toStdString();
        MessageBoxScript boxes;
        EXPECT_FALSE(TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(c.Target)) << what;
        ASSERT_EQ(boxes.Texts().size(), 1) << what;
        EXPECT_TRUE(boxes.Texts().first().startsWith("Error moving mail data")) << boxes.Texts().first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.Gone)) << what;
        EXPECT_TRUE(QFileInfo(c.Kept).isDir()) << what;
        ExpectUnchanged(what);
    }
    EXPECT_FALSE(FolderListing::HasEntries(Tb.Path("kept")));
}

// Once the copy is complete, the former folder loses what was copied and nothing else: what was put there
// meanwhile (a file, a folder renamed into it) and a file written since it was copied stay, and the box names
// them; a file that was copied and renamed since goes, as the copy holds it.
TEST_F(MailFolderMoveTest, TheFormerFolderKeepsWhatWasNotCopied)
{
    WriteBytes(Tb.Path("outside/kept"), "not mail");
    const QString target = Tb.Path("target");
    TMailFolderMove move(Run, {}, Tb.Path("docs"));
    move.Progress = [&](TMailFolderMove::TPhase Phase, qint64, qint64) {
        if (Phase != TMailFolderMove::mpUpdating)
            return;
        WriteBytes(Tb.WorkDir + "/new.txt", "put there meanwhile");
        WriteBytes(Tb.WorkDir + "/Mail/Local Folders/late", "late mail");
        WriteBytes(Tb.WorkDir + "/prefs.js", "user_pref(\"x\", 2);\n");
        ASSERT_TRUE(QFile::rename(Tb.Path("outside"), Tb.WorkDir + "/Mail/outside"));
        ASSERT_TRUE(QFile::rename(Tb.WorkDir + "/Mail/Local Folders/Trash", Tb.WorkDir + "/Mail/Local Folders/Bin"));
    };
    MessageBoxScript boxes;
    ASSERT_TRUE(move.MoveTo(target));
    ASSERT_EQ(boxes.Texts().size(), 2);
    const QString intro = "These entries were not part of the moved mail data and stay in the former mail "
                          "directory \"" +
                          Tb.WorkDir + "\":\r\n";
    ASSERT_TRUE(boxes.Texts().first().startsWith(intro)) << boxes.Texts().first().toStdString();
    QStringList named = boxes.Texts().first().mid(intro.size()).split("\r\n");
    named.sort();
    const QStringList left = {Tb.WorkDir + "/Mail/Local Folders/late", Tb.WorkDir + "/Mail/outside",
                              Tb.WorkDir + "/new.txt", Tb.WorkDir + "/prefs.js"};
    EXPECT_EQ(named, left);
    EXPECT_TRUE(boxes.Texts().last().startsWith("Mail data successfully moved")) << boxes.Texts().last().toStdString();

    QStringList remaining;
    QDirIterator it(Tb.WorkDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        remaining << it.next();
    remaining.sort();
    EXPECT_EQ(remaining, (QStringList{Tb.WorkDir + "/Mail/Local Folders/late", Tb.WorkDir + "/Mail/outside/kept",
                                      Tb.WorkDir + "/new.txt", Tb.WorkDir + "/prefs.js"}));
    EXPECT_EQ(ReadBytes(Tb.WorkDir + "/prefs.js"), "user_pref(\"x\", 2);\n") << "written since: kept";
    EXPECT_EQ(ReadBytes(target + "/prefs.js"), "user_pref(\"x\", 1);\n");
    EXPECT_TRUE(QFileInfo(target + "/Mail/Local Folders/Trash").isFile());
    EXPECT_EQ(Run.Job.ProfileDir, target);
}

// Another user swaps a folder of the profile for a link to a folder of theirs while the copy reads it: the copy
// does not enter it, takes nothing of that folder, and the move fails, the profile's entry and files left alone.
TEST_F(MailFolderMoveTest, TheCopyNeverEntersAFolderSwappedForALink)
{
    for (const char* name : {"theirs/secret", "theirs/deep/secret"})
        WriteBytes(Tb.Path(name), "not yours");
    const QString swapped = Tb.WorkDir + "/Mail/Local Folders";
    TSwappingRemoval swap(swapped, Tb.Path("aside"), Tb.Path("theirs"));
    TScopedInstall<TOpenFolder::TRemoveSteps> install(&swap);
    const QString target = Tb.Path("target");
    MessageBoxScript boxes;
    EXPECT_FALSE(TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(target));
    EXPECT_TRUE(swap.Swapped());
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().first().startsWith("Error moving mail data")) << boxes.Texts().first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target)) << "the copy goes again";
    EXPECT_EQ(Run.Job.ProfileDir, Tb.WorkDir);
    EXPECT_EQ(Tb.Files(), Before);
    EXPECT_TRUE(QFileInfo(swapped).isSymLink()) << "the other user's link is left as it is";
    EXPECT_EQ(ReadBytes(Tb.Path("aside/Inbox")), Inbox) << "the profile's folder moved aside is not touched";
    for (const char* name : {"theirs/secret", "theirs/deep/secret"})
        EXPECT_EQ(ReadBytes(Tb.Path(name)), "not yours") << name;
}

// The owner of a target writes there while the copy is removed after a failure: a folder of the copy swapped for a
// link to a folder of the user's is not entered, and nothing there is removed.
TEST_F(MailFolderMoveTest, RemovingTheCopyNeverFollowsAFolderSwappedForALink)
{
    // A FIFO makes the copy fail once "Mail" has been made in the target.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Tb.WorkDir + "/Mail/Local Folders/pipe").constData(), 0600), 0);
    for (const char* name : {"own/a", "own/b", "own/deep/c"})
        WriteBytes(Tb.Path(name), "mine");
    const QString target = Tb.Path("target");
    TSwappingRemoval swap(target + "/Mail", Tb.Path("aside"), Tb.Path("own"));
    TScopedInstall<TOpenFolder::TRemoveSteps> install(&swap);
    MessageBoxScript boxes;
    EXPECT_FALSE(TMailFolderMove(Run, {}, Tb.Path("docs")).MoveTo(target));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().first().startsWith("Error moving mail data")) << boxes.Texts().first().toStdString();
    EXPECT_TRUE(swap.Swapped());
    for (const char* name : {"own/a", "own/b", "own/deep/c"})
        EXPECT_EQ(ReadBytes(Tb.Path(name)), "mine") << name;
    EXPECT_EQ(ReadBytes(Tb.WorkDir + "/Mail/Local Folders/Inbox"), Inbox);
    EXPECT_EQ(Run.Job.ProfileDir, Tb.WorkDir);
}

TEST_F(MailFolderMoveTest, CancelDuringTheCopyRemovesTheCopy)
{
    MessageBoxScript boxes;
    const QString target = Tb.Path("target");
    ASSERT_TRUE(QDir().mkpath(target));
    TMailFolderMove move(Run, {}, Tb.Path("docs"));
    move.Progress = [&](TMailFolderMove::TPhase Phase, qint64, qint64) {
        EXPECT_EQ(Phase, TMailFolderMove::mpCopying);
        move.Cancel();
    };
    EXPECT_FALSE(move.MoveTo(target));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    ExpectUnchanged("cancel");
    EXPECT_TRUE(QFileInfo(target).isDir()) << "an empty target that was there stays";
    EXPECT_FALSE(FolderListing::HasEntries(target));
}

// Thunderbird started while the move runs: found before "profiles.ini" is written, the copy goes and everything
// stays as it was; found after, the profile's entry names the copy, and the former folder with what Thunderbird
// may have written into it stays too.
TEST_F(MailFolderMoveTest, ThunderbirdStartedDuringTheMoveLosesNothing)
{
    struct Case
    {
        TMailFolderMove::TPhase StartsAt; // the phase in which Thunderbird is started
        bool Moved;
        QString Text; // the start of what the box says
    };
    const QString target = Tb.Path("new place");
    const Case cases[] = {
        {TMailFolderMove::mpCopying, false,
         "Thunderbird was started while the mail data were copied.\r\n"
         "The mail data stay in \"" +
             Tb.WorkDir + "\"; nothing was moved."},
        {TMailFolderMove::mpUpdating, true,
         "Thunderbird was started while the mail data were moved.\r\n"
         "Thunderbird's profile now lies in \"" +
             target + "\". The former directory \"" + Tb.WorkDir + "\" is kept"},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.StartsAt);
        MessageBoxScript boxes;
        Processes.Entries.clear();
        TMailFolderMove move(Run, {}, Tb.Path("docs"));
        QList<TMailFolderMove::TPhase> phases;
        move.Progress = [&](TMailFolderMove::TPhase Phase, qint64, qint64) {
            if (Phase == c.StartsAt && Processes.Entries.isEmpty())
                Processes.Add("thunderbird");
            if (phases.isEmpty() || phases.last() != Phase)
                phases << Phase;
        };
        EXPECT_EQ(move.MoveTo(target), c.Moved) << what;
        ASSERT_EQ(boxes.Texts().size(), 1) << what;
        EXPECT_TRUE(boxes.Texts().first().startsWith(c.Text)) << boxes.Texts().first().toStdString();
        EXPECT_FALSE(phases.contains(TMailFolderMove::mpRemoving)) << what;
        EXPECT_EQ(ReadBytes(Tb.WorkDir + "/Mail/Local Folders/Inbox"), Inbox) << "the former folder stays: " << what;
        if (c.Moved) {
            EXPECT_EQ(Run.Job.ProfileDir, target);
            EXPECT_EQ(TMemIniFile(Tb.TbDir + "/profiles.ini").ReadString("Profile2", "Path", ""), target);
            EXPECT_EQ(ReadBytes(target + "/Mail/Local Folders/Inbox"), Inbox);
        } else {
            ExpectUnchanged(what);
            EXPECT_FALSE(QFileInfo::exists(target)) << what;
        }
    }
}

// A target on a read-only file system or folder, and a "profiles.ini" that cannot be replaced: the copy goes
// again and Thunderbird keeps the old folder.
TEST_F(MailFolderMoveTest, ReadOnlyTargetOrThunderbirdFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString readOnly = Tb.Path("ro");
    ASSERT_TRUE(QDir().mkpath(readOnly + "/empty"));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly + "/empty").constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    {
        MessageBoxScript boxes;
        TMailFolderMove move(Run, {}, Tb.Path("docs"));
        EXPECT_FALSE(move.MoveTo(readOnly + "/new"));
        EXPECT_EQ(boxes.Texts(),
                  QStringList{"Could not create directory:\r\n\"" + readOnly + "/new\". Permission denied (EACCES)"});
        EXPECT_FALSE(move.MoveTo(readOnly + "/empty"));
        ASSERT_EQ(boxes.Texts().size(), 2);
        EXPECT_TRUE(boxes.Texts()[1].startsWith("Error moving mail data from \"" + Tb.WorkDir + "\"\r\nto \"" +
                                                readOnly + "/empty\"\r\n"))
            << boxes.Texts()[1].toStdString();
        ExpectUnchanged("read-only target");
    }
    ::chmod(QFile::encodeName(readOnly + "/empty").constData(), 0755);
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);

    // Thunderbird's folder cannot take new files; or only "profiles.ini" is write-protected, found after
    // "installs.ini" was written, which is then put back.
    for (const QString& locked : {Tb.TbDir, Tb.TbDir + "/profiles.ini"}) {
        const std::string what = locked.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
        MessageBoxScript boxes;
        TMailFolderMove move(Run, {}, Tb.Path("docs"));
        EXPECT_FALSE(move.MoveTo(Tb.Path("elsewhere"))) << what;
        ::chmod(QFile::encodeName(locked).constData(), 0755);
        ASSERT_EQ(boxes.Texts().size(), 1) << what;
        EXPECT_TRUE(boxes.Texts().first().startsWith("Permission denied")) << boxes.Texts().first().toStdString();
        ExpectUnchanged(what);
        EXPECT_FALSE(QFileInfo::exists(Tb.TbDir + "/.installs.ini.qvmail")) << what;
    }
    EXPECT_FALSE(QFileInfo::exists(Tb.Path("elsewhere")));
}

// The questions before the move: No, Thunderbird that stays open, and a cancelled picker end it; the picker's
// start folder made for it goes again.
TEST_F(MailFolderMoveTest, QuestionsBeforeTheMove)
{
    const QString docs = Tb.Path("docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    int choices = 0;
    QStringList pickers;
    TMailDialogs dialogs;
    dialogs.Choose = [&](const TMailChoice& Choice) {
        ++choices;
        EXPECT_EQ(Choice.Text, "Please close the running Thunderbird application\r\nand then click \"Continue\" "
                               "to move mail data!");
        EXPECT_EQ(Choice.Buttons, QStringList{"Continue"});
        return 0;
    };
    dialogs.SelectFolder = [&](const QString& Title, const QString& Home, QString& Dir) {
        pickers << Title + "|" + Home + "|" + Dir;
        EXPECT_TRUE(QFileInfo(Dir).isDir());
        return false;
    };
    {
        MessageBoxScript boxes({mrNo});
        EXPECT_FALSE(TMailFolderMove(Run, dialogs, docs).Execute());
        EXPECT_EQ(boxes.Texts(), QStringList{"Move mail data of the selected profile to a different location?"});
    }
    {
        Processes.Add("thunderbird");
        MessageBoxScript boxes({mrYes});
        EXPECT_FALSE(TMailFolderMove(Run, dialogs, docs).Execute());
        EXPECT_EQ(choices, 1);
        EXPECT_EQ(boxes.Texts().last(), "Thunderbird is still running - cannot move mail data!");
        Processes.Entries.clear();
    }
    MessageBoxScript boxes({mrYes});
    EXPECT_FALSE(TMailFolderMove(Run, dialogs, docs).Execute());
    EXPECT_EQ(pickers, QStringList{"Select new mail folder|" + Tb.TbDir + "|" + docs + "/Mail"});
    EXPECT_FALSE(QFileInfo::exists(docs + "/Mail"));
    ExpectUnchanged("questions");
}

// The picker's start folder "Mail", made for it, is left only when the profile moved into it.
TEST_F(MailFolderMoveTest, PickerStartFolderStaysOnlyWhenChosen)
{
    const QString docs = Tb.Path("docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    struct Case
    {
        const char* What;
        QString Pick; // empty: the start folder as the picker offered it
    };
    const Case cases[] = {{"another folder", Tb.Path("other/work")}, {"the start folder", QString()}};
    for (const Case& c : cases) {
        TMailDialogs dialogs;
        dialogs.SelectFolder = [&](const QString&, const QString&, QString& Dir) {
            EXPECT_EQ(Dir, docs + "/Mail") << c.What;
            if (!c.Pick.isEmpty())
                Dir = c.Pick;
            return true;
        };
        MessageBoxScript boxes({mrYes});
        ASSERT_TRUE(TMailFolderMove(Run, dialogs, docs).Execute()) << boxes.Texts().join('|').toStdString();
        const QString target = c.Pick.isEmpty() ? docs + "/Mail" : c.Pick;
        EXPECT_EQ(Run.Job.ProfileDir, target) << c.What;
        EXPECT_EQ(ReadBytes(target + "/Mail/Local Folders/Inbox"), Inbox) << c.What;
        EXPECT_EQ(QFileInfo::exists(docs + "/Mail"), c.Pick.isEmpty()) << c.What;
    }
}

} // namespace
