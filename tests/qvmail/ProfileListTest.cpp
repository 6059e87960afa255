#include "qvmail/ProfileList.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

using namespace QvMail;

namespace {

// A home folder of its own ($HOME) with a Thunderbird folder made from one of the fixtures.
class ThunderbirdHome
{
public:
    explicit ThunderbirdHome(const QString& SubDir = QStringLiteral(".thunderbird"))
        : FEnv("HOME", FHome.path()), FTbDir(FHome.path() + u'/' + SubDir)
    {
        QDir().mkpath(FTbDir);
    }

    const QString& TbDir() const { return FTbDir; }
    QString Home() const { return FHome.path(); }

    void CopyFixture(const QString& Fixture)
    {
        const QDir source(QStringLiteral(QV_TEST_DATA_DIR "/qvmail/") + Fixture);
        for (const QString& name : source.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(source.filePath(name), FTbDir + u'/' + name)) << qPrintable(name);
    }
    void MakeDirs(const QStringList& Relative)
    {
        for (const QString& dir : Relative)
            ASSERT_TRUE(QDir().mkpath(FTbDir + u'/' + dir)) << qPrintable(dir);
    }
    void WriteProfilesIni(const QByteArray& Content)
    {
        QFile file(FTbDir + QStringLiteral("/profiles.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
    }

private:
    QTemporaryDir FHome;
    TScopedEnvVar FEnv;
    QString FTbDir;
};

QStringList Names(const TProfileList& List)
{
    QStringList names;
    for (int i = 0; i < List.Count(); ++i)
        names << List.Name(i);
    return names;
}

TEST(ProfileList, DefaultProfileRules)
{
    struct Profile
    {
        const char* Name;
        const char* Path;
    };
    struct Case
    {
        const char* Title;
        QList<Profile> Profiles;
        const char* DefProfile;
        const char* Expected;
    };
    const Case cases[] = {
        {"empty list", {}, "", ""},
        {"single profile wins over DefProfile", {{"solo", "p/solo"}}, "other", "solo"},
        {"DefProfile", {{"a", "p/a"}, {"b", "p/b"}}, "B", "b"},
        {"default-release before default",
         {{"default", "p/x.default"}, {"default-release", "p/y"}},
         "",
         "default-release"},
        {"default", {{"a", "p/a"}, {"default", "p/d"}}, "", "default"},
        {"path extension, any case", {{"a", "p/a.default"}, {"b", "p/b.Default-Release"}}, "", "b"},
        {"first profile", {{"a", "p/a"}, {"b", "p/b"}}, "", "a"},
        {"DefProfile of a profile that is gone", {{"a", "p/a"}, {"default", "p/d"}}, "gone", "default"},
    };
    for (const Case& c : cases) {
        TProfileList list;
        for (const Profile& p : c.Profiles)
            list.AddProfile(p.Name, p.Path, QStringLiteral("/tb/") + p.Path, true, false);
        list.DefProfile = c.DefProfile;
        EXPECT_EQ(list.DefaultProfile(), QString(c.Expected)) << c.Title;
        EXPECT_EQ(list.DefProfile, QString(c.Expected)) << c.Title;
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Profile(i).Default, list.Name(i) == c.Expected) << c.Title << " " << i;
    }
}

TEST(ProfileList, DisplayNamesFollowTheDefault)
{
    TProfileList list;
    list.AddProfile("work", "Profiles/w", "/tb/Profiles/w", true, false);
    list.AddProfile("home", "/data/home", "/data/home", false, false);

    EXPECT_EQ(list.DefaultProfile(), "work");
    // The stored display name was computed before "work" became the default; the second pass sets it.
    EXPECT_EQ(list.Profile(0).ProfileName, "work");
    EXPECT_EQ(list.GetProfileName("WORK"), "Default user");
    list.DefaultProfile();
    EXPECT_EQ(list.Profile(0).ProfileName, "Default user");

    list.SetDefault("Home");
    EXPECT_EQ(list.DefProfile, "Home");
    EXPECT_EQ(list.Profile(0).ProfileName, "work");
    EXPECT_FALSE(list.Profile(0).Default);
    EXPECT_TRUE(list.Profile(1).Default);
    EXPECT_EQ(list.GetProfileName("work"), "work");
    EXPECT_EQ(list.GetProfileName("home"), "Default user");

    EXPECT_EQ(list.GetPathName("work"), "<Thunderbird>/Profiles/w");
    EXPECT_EQ(list.GetPathName("home"), "/data/home");
    EXPECT_EQ(list.GetFullPath("Work"), "/tb/Profiles/w");
    EXPECT_EQ(list.GetProfileName("unknown"), "unknown");
    EXPECT_EQ(list.GetPathName("unknown"), "");
    EXPECT_EQ(list.GetFullPath("unknown"), "");
    EXPECT_TRUE(list.NotInList("unknown"));

    // A default for a name that is not in the list changes only DefProfile.
    list.SetDefault("unknown");
    EXPECT_EQ(list.DefProfile, "unknown");
    EXPECT_TRUE(list.Profile(1).Default);

    list.SetDefaultFromPath("profiles/W/");
    EXPECT_EQ(list.DefProfile, "work");
    list.SetDefaultFromPath("Profiles/none");
    EXPECT_EQ(list.DefProfile, "work");
}

// The first folder that holds a "profiles.ini"; without any, the first that exists. An empty ~/.thunderbird
// (left by an old installation) must not hide the profiles of the Flatpak or Snap one.
TEST(ProfileList, ThunderbirdDirIsTheFirstWithProfiles)
{
    const QString native = QStringLiteral(".thunderbird");
    const QString flatpak = QStringLiteral(".var/app/org.mozilla.Thunderbird/.thunderbird");
    const QString snap = QStringLiteral("snap/thunderbird/common/.thunderbird");
    struct Case
    {
        QStringList Existing;
        QStringList WithProfiles;
        QString Expected;
    };
    const Case cases[] = {
        {{}, {}, native},
        {{snap}, {}, snap},
        {{flatpak, snap}, {}, flatpak},
        {{snap, flatpak, native}, {}, native},
        {{native, snap}, {snap}, snap},
        {{native, flatpak, snap}, {flatpak, snap}, flatpak},
        {{native, flatpak}, {native, flatpak}, native},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        TScopedEnvVar env("HOME", home.path());
        for (const QString& dir : c.Existing)
            ASSERT_TRUE(QDir(home.path()).mkpath(dir));
        for (const QString& dir : c.WithProfiles) {
            QFile ini(home.path() + u'/' + dir + QStringLiteral("/profiles.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(ThunderbirdDir(), home.path() + u'/' + c.Expected)
            << qPrintable(c.Existing.join(u',') + u'/' + c.WithProfiles.join(u','));
    }
}

// A "profiles.ini" that is no regular file (a pipe nobody writes to, a folder) is not opened: start-up goes on
// as without profiles instead of waiting for ever.
TEST(ProfileList, ProfilesIniThatIsNoRegularFile)
{
    for (const bool fifo : {true, false}) {
        ThunderbirdHome home;
        home.MakeDirs({"Profiles/a1b2.default"});
        const QString ini = home.TbDir() + QStringLiteral("/profiles.ini");
        if (fifo)
            ASSERT_EQ(mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
        else
            home.MakeDirs({"profiles.ini"});
        TProfileList list;
        TTbEncoding encoding = TTbEncoding::Ansi;
        QString error;
        EXPECT_FALSE(ReadProfilesIni(home.TbDir(), list, encoding, &error)) << fifo;
        EXPECT_EQ(error, "Not a regular file: \"" + ini + "\"") << fifo;
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_FALSE(FindProfiles(home.TbDir(), list, encoding)) << fifo;
    }
}

TEST(ProfileList, ReadsUtf8FileWithInstallDefault)
{
    ThunderbirdHome home;
    home.CopyFixture("profiles-utf8");
    home.MakeDirs({"Profiles/a1b2.default", "Profiles/b7q2.büro", "Profiles/k3x9.default-release"});

    TProfileList list;
    TTbEncoding encoding = TTbEncoding::Ansi;
    ASSERT_EQ(ThunderbirdDir(), home.TbDir());
    ASSERT_TRUE(FindProfiles(ThunderbirdDir(), list, encoding));
    EXPECT_EQ(encoding, TTbEncoding::Utf8);
    // Section order, not file order.
    EXPECT_EQ(Names(list), QStringList({"default-release", "Büro", "default"}));
    EXPECT_EQ(list.Profile(1).Section, 1);
    EXPECT_EQ(list.Profile(2).Section, 2);
    EXPECT_EQ(list.GetFullPath("büro"), home.TbDir() + "/Profiles/b7q2.büro");
    EXPECT_EQ(list.GetPathName("default"), "<Thunderbird>/Profiles/a1b2.default");

    // installs.ini names the installation's default by path, over the profile marked Default=1.
    EXPECT_EQ(list.DefProfile, "Büro");
    EXPECT_TRUE(list.Profile(1).Default);
    EXPECT_FALSE(list.Profile(2).Default);
    EXPECT_EQ(list.Profile(1).ProfileName, "Default user");

    // Without installs.ini the profile marked Default=1 is the default.
    ASSERT_TRUE(QFile::remove(home.TbDir() + "/installs.ini"));
    TProfileList fresh;
    ASSERT_TRUE(FindProfiles(home.TbDir(), fresh, encoding));
    EXPECT_EQ(fresh.DefProfile, "default");
    EXPECT_EQ(fresh.GetProfileName("default"), "Default user");
}

TEST(ProfileList, ReadsWindows1252AndUtf8WithoutMark)
{
    {
        ThunderbirdHome home;
        home.CopyFixture("profiles-ansi");
        home.MakeDirs({"Profiles/x.Jürgen", "Profiles/y.default-release"});
        TProfileList list;
        TTbEncoding encoding = TTbEncoding::Utf8;
        ASSERT_TRUE(FindProfiles(home.TbDir(), list, encoding));
        EXPECT_EQ(encoding, TTbEncoding::Ansi);
        EXPECT_EQ(Names(list), QStringList({"Jürgen", "Straße"}));
        EXPECT_EQ(list.GetFullPath("jürgen"), home.TbDir() + "/Profiles/x.Jürgen");
        // Neither is named "default-release" or "default": the path's extension decides.
        EXPECT_EQ(list.DefProfile, "Straße");
    }
    {
        // Only a character whose continuation bytes lie in 0x80-0x9F: still recognised as UTF-8.
        ThunderbirdHome home;
        home.CopyFixture("profiles-euro");
        home.MakeDirs({"Profiles/k.kasse"});
        TProfileList list;
        TTbEncoding encoding = TTbEncoding::Ansi;
        ASSERT_TRUE(FindProfiles(home.TbDir(), list, encoding));
        EXPECT_EQ(encoding, TTbEncoding::Utf8);
        EXPECT_EQ(Names(list), QStringList({"Kasse €"}));
    }
}

// A profile's entry is written back in the encoding the file was read in, into its own section, and only while
// that section still names the profile.
TEST(ProfileList, UpdateProfileEntryKeepsEncodingAndSection)
{
    ThunderbirdHome home;
    home.CopyFixture("profiles-ansi");
    home.MakeDirs({"Profiles/x.Jürgen", "Profiles/y.default-release"});
    TProfileList list;
    TTbEncoding encoding = TTbEncoding::Utf8;
    ASSERT_TRUE(FindProfiles(home.TbDir(), list, encoding));
    QString error;
    ASSERT_TRUE(UpdateProfileEntry(home.TbDir(), encoding, list, "Jürgen", home.Home() + "/Mail/Jürgen", error))
        << error.toStdString();
    QFile file(home.TbDir() + "/profiles.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    EXPECT_TRUE(bytes.contains("[Profile0]\r\nName=J\xFCrgen\r\nIsRelative=0\r\nPath=" +
                               QFile::encodeName(home.Home()) + "/Mail/J\xFCrgen\r\n"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Name=Stra\xDF"
                               "e\r\nIsRelative=1\r\nPath=Profiles/y.default-release"));
    EXPECT_EQ(list.GetFullPath("Jürgen"), home.Home() + "/Mail/Jürgen");
    EXPECT_EQ(list.GetPathName("Jürgen"), home.Home() + "/Mail/Jürgen");

    // Another program renamed the profile of that section since it was read: nothing is written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes).replace("Name=J\xFCrgen", "Name=Other"));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray renamed = file.readAll();
    file.close();
    EXPECT_FALSE(UpdateProfileEntry(home.TbDir(), encoding, list, "Jürgen", home.TbDir() + "/Profiles/x", error));
    EXPECT_EQ(error, "Profile \"Jürgen\" not found!");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), renamed);
}

// Thunderbird's files change in the moved entry's lines only: every other line, comments, blanks around "=",
// the line ends, a missing last line end and the encoding stay byte for byte.
TEST(ProfileList, UpdateProfileEntryChangesOnlyTheEntrysLines)
{
    struct Case
    {
        const char* What;
        QString Eol;
        bool Utf16;
    };
    const Case cases[] = {{"LF", "\n", false}, {"CR LF", "\r\n", false}, {"UTF-16 CR LF", "\r\n", true}};
    // "%1" stands for IsRelative, "%2" for the path in the moved entry.
    const QStringList profilesLines = {"; Thunderbird – do not edit",
                                       "[General]",
                                       "StartWithLastProfile=1",
                                       "",
                                       "[Profile1]",
                                       "Name=default",
                                       "IsRelative=1",
                                       "Path=abc.default",
                                       "",
                                       "[Profile0]",
                                       "Name=work",
                                       "IsRelative = %1",
                                       "Path = %2",
                                       "Default=1",
                                       "",
                                       "[InstallF0E1]",
                                       "Default=%2",
                                       "Locked=1",
                                       ""};
    const QStringList installsLines = {"[F0E1]", "Default=%2", "Locked=1", "", "[AB12]", "Default=abc.default"};
    for (const Case& c : cases) {
        ThunderbirdHome home;
        home.MakeDirs({"abc.default", "xyz.work"});
        const QString moved = home.Home() + "/Mail/work";
        const auto bytes = [&](const QStringList& Lines, const QString& Relative, const QString& Path) {
            const QString text = Lines.join(c.Eol).replace("%1", Relative).replace("%2", Path);
            if (!c.Utf16)
                return text.toUtf8();
            QStringEncoder encoder(QStringConverter::Utf16LE);
            return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
        };
        home.WriteProfilesIni(bytes(profilesLines, "1", "xyz.work"));
        WriteBytes(home.TbDir() + "/installs.ini", bytes(installsLines, "1", "xyz.work"));

        TProfileList list;
        TTbEncoding encoding = TTbEncoding::Ansi;
        ASSERT_TRUE(FindProfiles(home.TbDir(), list, encoding)) << c.What;
        ASSERT_TRUE(QDir().mkpath(moved));
        QString error;
        ASSERT_TRUE(UpdateProfileEntry(home.TbDir(), encoding, list, "work", moved, error)) << error.toStdString();
        EXPECT_EQ(ReadBytes(home.TbDir() + "/profiles.ini"), bytes(profilesLines, "0", moved)) << c.What;
        EXPECT_EQ(ReadBytes(home.TbDir() + "/installs.ini"), bytes(installsLines, "0", moved)) << c.What;
        EXPECT_EQ(list.GetFullPath("work"), moved) << c.What;

        // A folder with a line break cannot be named in an ini line: nothing is written.
        EXPECT_FALSE(UpdateProfileEntry(home.TbDir(), encoding, list, "work", moved + "\nx", error)) << c.What;
        EXPECT_EQ(ReadBytes(home.TbDir() + "/profiles.ini"), bytes(profilesLines, "0", moved)) << c.What;
        EXPECT_EQ(list.GetFullPath("work"), moved) << c.What;
    }
}

TEST(ProfileList, DamagedFileKeepsOnlyUsableProfiles)
{
    ThunderbirdHome home;
    home.CopyFixture("profiles-damaged");
    // Profiles/gone.vanished is not made: its profile was removed from the disk.
    home.MakeDirs({"Profiles/aaaa.default-release", "Profiles/dup.second", "Profiles/work1", "Profiles/twelve"});

    TProfileList list;
    TTbEncoding encoding = TTbEncoding::Ansi;
    ASSERT_TRUE(FindProfiles(home.TbDir(), list, encoding));
    // No path (would be Thunderbird's own folder), a vanished folder, a second "default-release" and a
    // section above Profile9 are all left out.
    EXPECT_EQ(Names(list), QStringList({"default-release", "Work"}));
    EXPECT_EQ(list.Profile(1).Section, 5);
    EXPECT_TRUE(list.Profile(1).Relative);
    EXPECT_EQ(list.GetFullPath("work"), home.TbDir() + "/Profiles/work1");
    EXPECT_EQ(list.GetFullPath("default-release"), home.TbDir() + "/Profiles/aaaa.default-release");
    EXPECT_EQ(list.DefProfile, "default-release");
}

TEST(ProfileList, AbsolutePathsAndMissingFiles)
{
    ThunderbirdHome home;
    TProfileList list;
    TTbEncoding encoding = TTbEncoding::Ansi;
    EXPECT_FALSE(FindProfiles(home.TbDir(), list, encoding));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(ReadInstallDefault(home.TbDir() + "/installs.ini", "ABC"), "");

    const QString absolute = home.Home() + "/elsewhere/abs.profile";
    ASSERT_TRUE(QDir().mkpath(absolute));
    ASSERT_TRUE(QDir().mkpath(home.TbDir() + "/rel/only"));
    home.WriteProfilesIni("[Profile0]\nName=Abs\nIsRelative=0\nPath=" + absolute.toUtf8() +
                          "\n[Profile1]\nName=NotAbsolute\nIsRelative=0\nPath=rel/only\n"
                          "[InstallABC]\nDefault=x\n");
    ASSERT_TRUE(FindProfiles(home.TbDir(), list, encoding));
    EXPECT_EQ(Names(list), QStringList({"Abs"}));
    EXPECT_FALSE(list.Profile(0).Relative);
    EXPECT_EQ(list.GetFullPath("abs"), absolute);
    EXPECT_EQ(list.GetPathName("abs"), absolute);
    EXPECT_EQ(list.GetProfileName("abs"), "Default user");

    // A file holding no usable profile finds nothing.
    home.WriteProfilesIni("[General]\nVersion=2\n");
    EXPECT_FALSE(FindProfiles(home.TbDir(), list, encoding));
    EXPECT_TRUE(list.IsEmpty());
}

// A FIFO named profiles.ini finds nothing at once instead of keeping the start-up waiting for a writer; should
// it wait all the same, the test writes to the FIFO so that it ends.
TEST(ProfileList, FifoInPlaceOfTheFileFindsNothing)
{
    ThunderbirdHome home;
    const QByteArray fifo = QFile::encodeName(home.TbDir() + "/profiles.ini");
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    auto find = std::async(std::launch::async, [&home] {
        TProfileList list;
        TTbEncoding encoding = TTbEncoding::Ansi;
        return FindProfiles(home.TbDir(), list, encoding);
    });
    const bool blocked = find.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    for (int i = 0; blocked && i < 2 && find.wait_for(std::chrono::seconds(1)) == std::future_status::timeout; ++i) {
        if (const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
            close(fd);
    }
    EXPECT_FALSE(blocked);
    EXPECT_FALSE(find.get());
}

} // namespace
