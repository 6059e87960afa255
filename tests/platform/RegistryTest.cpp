/*
 * Checks TRegistry, which keeps keys and values in one ini file per root key, against real files
 * in a temporary folder. QV_REGISTRY_DIR leads TRegistry to that folder, so a test writes a hive
 * file, opens a key and compares the values or error codes that come back. Write tests also read
 * the file's bytes afterwards, since a refused write must leave them as they were.
 */
#include "platform/Registry.h"

#include "platform/WinErrors.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    // Must stay above FEnv: members are built in order, and FEnv takes its value from this
    // folder's path.
    QTemporaryDir FDir;
    TScopedEnvVar FEnv{"QV_REGISTRY_DIR", FDir.path()};

    QString UserFile() const { return FDir.filePath("user.ini"); }
    QString MachineFile() const { return FDir.filePath("machine.ini"); }
};

} // namespace

TEST(RegistryHives, FileNamesFollowTheEnvironment)
{
    const TScopedEnvVar noTestDir("QV_REGISTRY_DIR", std::nullopt);
    {
        const TScopedEnvVar config("XDG_CONFIG_HOME", QString("/xdg/conf"));
        EXPECT_EQ(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER), "/xdg/conf/quorvane-registry.ini");
        EXPECT_EQ(TRegistry::HiveFileName(TRootKey::HKEY_LOCAL_MACHINE), "/etc/xdg/quorvane-registry.ini");
    }
    const QString fallback = QDir::homePath() + "/.config/quorvane-registry.ini";
    // Unset, empty and relative values all count as no setting, so each one ends at the folder
    // below the home directory.
    for (const std::optional<QString>& value :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("relative/conf")}) {
        const TScopedEnvVar config("XDG_CONFIG_HOME", value);
        EXPECT_EQ(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER), fallback)
            << qPrintable(value.value_or("unset"));
    }
    const TScopedEnvVar testDir("QV_REGISTRY_DIR", QString("/reg"));
    EXPECT_EQ(TRegistry::HiveFileName(TRootKey::HKEY_CURRENT_USER), "/reg/user.ini");
    EXPECT_EQ(TRegistry::HiveFileName(TRootKey::HKEY_LOCAL_MACHINE), "/reg/machine.ini");
}

TEST_F(RegistryTest, ReadsValuesOfKeysInEitherCase)
{
    // The user hive has CRLF line ends and a lower-case section name, the machine hive plain LF;
    // both must be read.
    WriteBytes(UserFile(), "[software\\quorvane6]\r\nIniPath=Sub/Dir\r\nTheme=0\r\nBad=zero\r\n"
                           "[Software\\Microsoft\\Windows]\r\nX=1\r\n");
    WriteBytes(MachineFile(), "[Software\\Quorvane6]\nProgram=/opt/qv/Quorvane\n");

    TRegistry user;
    // No section is called just "Software"; the key exists because deeper sections have it as
    // their parent.
    EXPECT_TRUE(user.KeyExists("Software"));
    EXPECT_TRUE(user.KeyExists("\\SOFTWARE\\Microsoft\\"));
    // Only whole path parts match: "Quorvane" is merely the beginning of "Quorvane6".
    EXPECT_FALSE(user.KeyExists("Software\\Quorvane"));
    EXPECT_FALSE(user.KeyExists("Soft"));
    ASSERT_TRUE(user.OpenKeyReadOnly("Software\\Quorvane6"));
    EXPECT_EQ(user.ReadString("inipath"), "Sub/Dir");
    EXPECT_TRUE(user.ValueExists("Theme"));
    // The default differs from the stored 0, so a value that was not found would show as 1.
    EXPECT_EQ(user.ReadInteger("Theme", 1), 0);
    EXPECT_EQ(user.ReadInteger("Bad", 1), 1);
    EXPECT_EQ(user.ReadInteger("Missing", 1), 1);
    EXPECT_FALSE(user.ValueExists("Program"));
    EXPECT_EQ(user.ReadString("Program"), "");

    TRegistry machine(TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKeyReadOnly("Software\\Quorvane6"));
    EXPECT_EQ(machine.ReadString("Program"), "/opt/qv/Quorvane");

    // A failed open also gives up the key that was open before: IniPath is gone, and Theme yields
    // the default 7 instead of the stored 0.
    EXPECT_FALSE(user.OpenKeyReadOnly("Software\\Missing"));
    EXPECT_FALSE(user.ValueExists("IniPath"));
    EXPECT_EQ(user.ReadString("IniPath"), "");
    EXPECT_EQ(user.ReadInteger("Theme", 7), 7);
}

TEST_F(RegistryTest, WritesGoToTheHiveFileAtOnce)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Quorvane6", false));
    EXPECT_EQ(reg.WriteString("IniPath", "x"), WinError::AccessDenied);
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvane6", true));
    EXPECT_EQ(reg.WriteString("IniPath", u"Über/Dir"_qs), WinError::Success);
    EXPECT_EQ(reg.WriteInteger("AppsUseLightTheme", 0), WinError::Success);
    // Read while reg still has its key open, so the values must reach the disk without a close.
    EXPECT_EQ(ReadBytes(UserFile()),
              QString(u"[Software\\Quorvane6]\r\nIniPath=Über/Dir\r\nAppsUseLightTheme=0\r\n\r\n"_qs).toUtf8());
    EXPECT_FALSE(QFile::exists(MachineFile()));

    // A key opened for reading only is not written, not even when it exists.
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("software\\quorvane6"));
    EXPECT_EQ(reader.ReadInteger("AppsUseLightTheme", 1), 0);
    EXPECT_EQ(reader.WriteString("IniPath", "changed"), WinError::AccessDenied);
    EXPECT_EQ(reader.ReadString("IniPath"), u"Über/Dir"_qs);
}

TEST(RegistryWrite, FailureIsReportedAsCode)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath("file"), "x");
    // The hive folder is itself a plain file, so no hive can be created below it. Opening the key
    // still succeeds, and the write is the first to report the failure.
    const TScopedEnvVar env("QV_REGISTRY_DIR", dir.filePath("file"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvane6", true));
    EXPECT_EQ(reg.WriteString("IniPath", "x"), WinError::PathNotFound);
    EXPECT_EQ(ReadBytes(dir.filePath("file")), "x");
}

TEST_F(RegistryTest, HiveThatCannotBeReadIsNotReplaced)
{
    WriteBytes(UserFile(), "[Software\\Quorvane6]\r\nProgram=/opt/qv/Quorvane\r\n");
    // A temporary folder starts out closed to other accounts. Opening it leaves the hive's missing
    // read permission as the only reason for a refusal.
    ASSERT_TRUE(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::setPermissions(UserFile(), QFileDevice::WriteOwner | QFileDevice::WriteOther));
    // Anyone may replace the hive, but no one may read it.
    const auto writeFails = [] {
        TRegistry reg;
        // Opening must succeed even here; if it failed, the result would be false and the test
        // would fail.
        return reg.OpenKey("Software\\Quorvane6", true) && reg.WriteString("IniPath", "x") == WinError::AccessDenied;
    };
    // In the child the group changes first, because setgid is no longer permitted once root is
    // given up. Exit code 2 means the account could not be changed, 1 that the write was not
    // refused.
    if (geteuid() != 0) {
        EXPECT_TRUE(writeFails());
    } else {
        // Root reads everything: run the write in a child process as an ordinary account.
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(2);
                _exit(writeFails() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // The owner needs read permission back before the bytes can be compared.
    QFile::setPermissions(UserFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadBytes(UserFile()), "[Software\\Quorvane6]\r\nProgram=/opt/qv/Quorvane\r\n");
}
