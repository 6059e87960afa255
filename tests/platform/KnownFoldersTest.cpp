/*
 * Checks which paths the folder numbers of Windows lead to on a Linux desktop, using the XDG
 * variables and the user-dirs.dirs file. The fixture points those variables into a temporary
 * folder before a test body runs, and tests override single variables for the rest of their scope.
 * Lookups therefore have to see the environment as it is at the time of the call.
 */
#include "platform/KnownFolders.h"

#include "tests/fakes/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A home, configuration and data folder of the test's own, so that nothing of the real user's is read.
class KnownFoldersTest : public ::testing::Test
{
protected:
    // Must stay first: the paths below are built from it and the variables from those paths, in
    // order of declaration. The paths are only names at this point; no folder is created for them.
    QTemporaryDir Root;
    QString Home = Root.filePath(QStringLiteral("home"));
    QString Config = Root.filePath(QStringLiteral("config"));
    QString Data = Root.filePath(QStringLiteral("data"));
    TScopedEnvVar HomeVar{"HOME", Home};
    TScopedEnvVar ConfigVar{"XDG_CONFIG_HOME", Config};
    TScopedEnvVar DataVar{"XDG_DATA_HOME", Data};

    void WriteUserDirs(const QByteArray& Text)
    {
        QDir().mkpath(Config);
        QFile file(Config + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when it goes out of scope, so the text is on disk before the test
        // looks up a folder.
        file.write(Text);
    }
};

TEST_F(KnownFoldersTest, FoldersFollowTheXdgVariablesAndUserDirs)
{
    // The names differ from the defaults Desktop and Documents, so falling back to those would
    // show. $HOME has to be expanded: "$HOME/Dokumente" becomes the test's home followed by
    // /Dokumente.
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    struct Case
    {
        int csidl;
        QString expected;
    };
    const Case cases[] = {
        {Csidl::AppData, Config},
        {Csidl::LocalAppData, Data},
        {Csidl::Startup, Config + QStringLiteral("/autostart")},
        {Csidl::Programs, Data + QStringLiteral("/applications")},
        {Csidl::Personal, Home + QStringLiteral("/Dokumente")},
        {Csidl::Desktop, Home + QStringLiteral("/Schreibtisch")},
        {Csidl::DesktopDirectory, Home + QStringLiteral("/Schreibtisch")},
        {Csidl::Profile, Home},
        {Csidl::ProgramFiles, QDir::cleanPath(QStringLiteral(QV_INSTALL_PREFIX))},
        {Csidl::ProgramFilesCommon, QDir::cleanPath(QStringLiteral(QV_INSTALL_PREFIX))},
        {Csidl::Favorites, QString()},
        {36, QString()},  // the Windows folder
        {999, QString()}, // not a folder at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpecialFolderPath(c.csidl), c.expected) << c.csidl;
}

TEST_F(KnownFoldersTest, DefaultsApplyWithoutUserDirsOrBaseFolders)
{
    EXPECT_EQ(SpecialFolderPath(Csidl::Desktop), Home + QStringLiteral("/Desktop"));
    EXPECT_EQ(SpecialFolderPath(Csidl::Personal), Home + QStringLiteral("/Documents"));

    // One variable gets no value and the other an empty one; both must lead to the default below
    // the home folder.
    TScopedEnvVar config("XDG_CONFIG_HOME", std::nullopt);
    TScopedEnvVar data("XDG_DATA_HOME", QString());
    EXPECT_EQ(SpecialFolderPath(Csidl::AppData), Home + QStringLiteral("/.config"));
    EXPECT_EQ(SpecialFolderPath(Csidl::Startup), Home + QStringLiteral("/.config/autostart"));
    EXPECT_EQ(SpecialFolderPath(Csidl::LocalAppData), Home + QStringLiteral("/.local/share"));
}

TEST_F(KnownFoldersTest, NetworkPlacesAreTheGvfsFolderOfTheRuntimeFolder)
{
    const QString runtime = Root.filePath(QStringLiteral("run"));
    TScopedEnvVar runtimeVar("XDG_RUNTIME_DIR", runtime);
    // The path is given only once the folder exists, and the second call must notice that it has
    // appeared.
    EXPECT_TRUE(NetworkPlacesFolder().isEmpty());
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/gvfs")));
    EXPECT_EQ(NetworkPlacesFolder(), runtime + QStringLiteral("/gvfs"));
}

} // namespace
