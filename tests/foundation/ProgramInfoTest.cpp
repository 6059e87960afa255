/*
 * Checks what a program learns about itself from its executable: folder, name, version texts and
 * the folder for its settings. InitProgramPaths sets the path for the whole process, and the other
 * functions read it, so each test sets it before it asks. The fixture's tests place an empty
 * program file in a temporary folder, attach version data with SetOwnVersionInfo where wanted, and
 * then load the texts. Data attached to the file goes before the arguments of the load call.
 */
#include "foundation/ProgramInfo.h"

#include "foundation/LocaleDates.h"
#include "foundation/WinApiUtils.h"
#include "tests/fakes/ScopedLanguage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class ProgramInfoTest : public ::testing::Test
{
protected:
    // An executable file in the temporary folder, made the running program's, last modified on 5 March 2024.
    QString MakeProgram(const QString& Name)
    {
        const QString path = Lang.Path("bin/" + Name);
        QDir().mkpath(Lang.Path("bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // QFile sets a time only on an open file, so this comes before the close. Noon keeps the
        // day well clear of midnight.
        file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0)), QFileDevice::FileModificationTime);
        file.close();
        InitProgramPaths(path);
        return path;
    }

    TScopedLanguage Lang;
};

TEST(ProgramPaths, ComeFromTheRunningExecutable)
{
    InitProgramPaths();
    EXPECT_EQ(ProgramDir(), QV_TEST_BIN_DIR "/");
    EXPECT_EQ(ProgramName(), "foundation_tests");
    // The name loses its extension and the folder keeps its closing slash.
    InitProgramPaths("/opt/qv/bin/QvMail.bin");
    EXPECT_EQ(ProgramDir(), "/opt/qv/bin/");
    EXPECT_EQ(ProgramName(), "QvMail");
    // Back to the real executable, since the path outlives this test.
    InitProgramPaths();
}

TEST(VersionText, CutsTheVersionToItsParts)
{
    struct Case
    {
        QString version;
        int parts;
        QString text;
    };
    // A version with fewer parts than asked for stays whole, 0 parts means no cut, and an empty
    // version leaves the bare prefix with its space.
    const Case cases[] = {{"4.6.2.10", 3, "Version 4.6.2"},
                          {"4.6.2.10", 1, "Version 4"},
                          {"4.6", 3, "Version 4.6"},
                          {"4.6.2.10", 0, "Version 4.6.2.10"},
                          {"", 3, "Version "}};
    for (const Case& c : cases)
        EXPECT_EQ(VersionText(c.version, c.parts), c.text) << qPrintable(c.version) << " " << c.parts;
}

TEST_F(ProgramInfoTest, VersionInformationOfTheExecutableWins)
{
    TFileVersionInfo compiledIn;
    compiledIn.Version = "4.6.2.10";
    compiledIn.Company = "Maker";
    SetOwnVersionInfo(MakeProgram("QvMail"), compiledIn);

    // The version argument is only for executables without version information.
    const TProgramTitle title = InitProgramInfo("QvMail", " - Vers. 4.4", "Owner", 3);
    EXPECT_EQ(title.Title, "QvMail (Version 4.6.2)");
    EXPECT_EQ(title.DateText, LocaleDateText(QDate(2024, 3, 5)));
    // The attached data had no internal name, so one is filled in. The version keeps its four
    // parts; only the texts made from it are cut to three.
    EXPECT_EQ(ProgramVersionInfo().InternalName, "QvMail");
    EXPECT_EQ(ProgramVersionInfo().Version, "4.6.2.10");
    EXPECT_EQ(ProgramVersionInfo().Company, "Maker");
    EXPECT_TRUE(ProgramVersionInfo().Copyright.isEmpty());
    EXPECT_EQ(ProgramVersionInfo().Comments, "Version 4.6.2");

    // An internal name in the file's data goes before the name passed to LoadProgramInfo.
    compiledIn.InternalName = "Mail backup";
    SetOwnVersionInfo(ProgramExePath(), compiledIn);
    const TProgramInfoTexts texts = LoadProgramInfo("QvMail", "", "", 2);
    EXPECT_EQ(texts.DisplayName, "Mail backup");
    EXPECT_EQ(texts.VersionSuffix, " (Version 4.6)");
}

TEST_F(ProgramInfoTest, WithoutVersionInformationTheArgumentsServe)
{
    // The file name differs from the name passed below, which shows that the display name comes
    // from the argument.
    MakeProgram("QvPlain");
    TProgramInfoTexts texts = LoadProgramInfo("QvWatchdog", "1.0.3.7", "Owner", 3);
    EXPECT_EQ(texts.DisplayName, "QvWatchdog");
    EXPECT_EQ(texts.VersionSuffix, " (Version 1.0.3)");
    EXPECT_EQ(ProgramVersionInfo().Version, "1.0.3.7");
    EXPECT_EQ(ProgramVersionInfo().Copyright, "Owner");

    // With no version from either source the text still has its three parts, as zeros.
    texts = LoadProgramInfo("QvWatchdog", "", "Owner", 3);
    EXPECT_EQ(texts.VersionSuffix, " (Version 0.0.0)");
}

TEST_F(ProgramInfoTest, AppDataSubDirFallsBackToTheProgramFolder)
{
    MakeProgram("QvTest");
    // With false the path is only put together, and nothing is created. With true the missing
    // parent folder is made as well.
    EXPECT_EQ(GetAppDataSubDir("Quorvane6/", false), Lang.Path("config/Quorvane6/"));
    EXPECT_FALSE(QFileInfo::exists(Lang.Path("config/Quorvane6")));
    EXPECT_EQ(GetAppDataSubDir("Quorvane6/sub", true), Lang.Path("config/Quorvane6/sub"));
    EXPECT_TRUE(QFileInfo(Lang.Path("config/Quorvane6/sub")).isDir());

    // A file where the folder should be: it cannot be created.
    QFile blocker(Lang.Path("config/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Only a failed creation leads to the program folder. With false nothing is tried, so the path
    // comes back although it could not be created.
    EXPECT_EQ(GetAppDataSubDir("blocked/Quorvane6", true), ProgramDir());
    EXPECT_EQ(GetAppDataSubDir("blocked/Quorvane6", false), Lang.Path("config/blocked/Quorvane6"));
}

} // namespace
