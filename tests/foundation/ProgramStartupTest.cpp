#include "foundation/ProgramStartup.h"

#include "foundation/Language.h"
#include "foundation/ProgramInfo.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "platform/Registry.h"
#include "tests/fakes/ScopedLanguage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The settings folder from the registry, the configuration file in it, the language from that file, and the
// program's own version information, from one call.
TEST(ProgramStartup, InitProgramRunsTheStartUpInOrder)
{
    TScopedLanguage lang;
    InitProgramPaths("/elsewhere/QvOld"); // the start-up takes the running executable again
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Quorvane6", true));
        ASSERT_EQ(registry.WriteString("IniPath", "Sub/Dir"), 0);
    }
    QDir().mkpath(lang.Path("config/Sub/Dir"));
    QFile cfg(lang.Path("config/Sub/Dir/Quorvane.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("[Language]\nLangID=fr\n");
    cfg.close();

    InitProgram({"QvTest", "4.6.2.0", "Owner", {"qvtest"}}, {"/home/u/job.buj"});

    EXPECT_EQ(ProgramName(), "foundation_tests");
    EXPECT_EQ(ConfigFilePath(), lang.Path("config/Sub/Dir/Quorvane.cfg"));
    EXPECT_EQ(LanguageCode(), "fr");
    EXPECT_EQ(TextDomains(), QStringList{"qvtest"});
    EXPECT_EQ(Tr("Good morning"), "Bonjour");
    TFileVersionInfo info;
    ASSERT_TRUE(ReadFileVersionInfo(ProgramExePath(), info));
    EXPECT_EQ(info.Version, "4.6.2.0");
    EXPECT_EQ(info.Copyright, "Owner");
    EXPECT_EQ(InitProgramInfo("QvTest", " - Vers. 1.0", "Owner", 3).Title, "QvTest (Version 4.6.2)");
}

} // namespace
