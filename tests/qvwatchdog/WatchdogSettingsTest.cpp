#include "qvwatchdog/WatchdogSettings.h"

#include "foundation/ProgramPaths.h"
#include "tests/fakes/ScopedLanguage.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A program installed in "bin" beside an application-data folder "config" of the test's own.
class WatchdogSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { InitProgramPaths(Beside() + QStringLiteral("QvWatchdog")); }

    QString Beside() const { return FLanguage.Path(QStringLiteral("bin")) + u'/'; }
    QString Suite() const { return FLanguage.Path(QStringLiteral("config/Quorvane6")) + u'/'; }
    QString Old() const { return FLanguage.Path(QStringLiteral("config/Quorvane5")) + u'/'; }

    TScopedLanguage FLanguage;
};

// The settings folder is the user's own, not the program folder, whatever was kept beside the program.
TEST_F(WatchdogSettingsTest, SettingsLieInTheSuiteFolderOrWhereTheRegistrySays)
{
    WriteBytes(Beside() + QStringLiteral("QvWatchdog.ini"), "beside");
    EXPECT_EQ(LocateWatchdogSettings().toStdString(), Suite().toStdString());
    EXPECT_TRUE(QFileInfo(Suite()).isDir());

    WriteText(FLanguage.Path(QStringLiteral("registry/user.ini")),
              QStringLiteral("[Software\\Quorvane6]\nIniPath=Watch/Conf\n"));
    const QString named = FLanguage.Path(QStringLiteral("config/Watch/Conf")) + u'/';
    EXPECT_EQ(LocateWatchdogSettings().toStdString(), named.toStdString());
    EXPECT_TRUE(QFileInfo(named).isDir());
}

// A settings file is taken over once, from the first place that has one; the old files stay as they are, and a
// settings file of the settings folder is never replaced.
TEST_F(WatchdogSettingsTest, AMissingSettingsFileIsCopiedFromWhereItWasKept)
{
    struct Case
    {
        const char* Name;
        bool Beside, Suite, Old;
        QByteArray Expected;
    };
    const Case cases[] = {
        {"beside the program first", true, true, true, "beside"},
        {"then the suite folder", false, true, true, "suite"},
        {"then the previous version", false, false, true, "old"},
        {"none", false, false, false, ""},
    };
    const QString iniName = QStringLiteral("QvWatchdog.ini");
    const QString other = FLanguage.Path(QStringLiteral("config/Other")) + u'/';
    WriteText(FLanguage.Path(QStringLiteral("registry/user.ini")),
              QStringLiteral("[Software\\Quorvane6]\nIniPath=Other\n"));
    for (const Case& c : cases) {
        for (const QString& dir : {Beside(), Suite(), Old(), other})
            QFile::remove(dir + iniName);
        if (c.Beside)
            WriteBytes(Beside() + iniName, "beside");
        if (c.Suite)
            WriteBytes(Suite() + iniName, "suite");
        if (c.Old)
            WriteBytes(Old() + iniName, "old");
        ASSERT_EQ(LocateWatchdogSettings().toStdString(), other.toStdString()) << c.Name;
        EXPECT_EQ(ReadBytes(other + iniName), c.Expected) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Beside() + iniName), c.Beside) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Suite() + iniName), c.Suite) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Old() + iniName), c.Old) << c.Name;
    }

    WriteBytes(other + iniName, "mine");
    WriteBytes(Beside() + iniName, "beside");
    LocateWatchdogSettings();
    EXPECT_EQ(ReadBytes(other + iniName), "mine");
    EXPECT_EQ(ReadBytes(Beside() + iniName), "beside");
}

} // namespace
