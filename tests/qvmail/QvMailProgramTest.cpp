// QvMail as a process: the unattended run from the command line, with no display and nobody to answer.

#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/FakeMainProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString QvMailPath = QStringLiteral(QV_TEST_BIN_DIR "/../qvmail/QvMail");

void WriteText(const QString& FileName, const QString& Text)
{
    QDir().mkpath(QFileInfo(FileName).path());
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << FileName.toStdString();
    file.write(Text.toUtf8());
}

// A home folder with a Thunderbird profile "My Mails", a registry naming the fake main program, and QvMail's
// settings file with a backup folder.
class QvMailProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QvMailPath).isExecutable()) << "build the QvMail target first";
        ASSERT_TRUE(Dir.isValid());
        Home = Dir.filePath("home");
        ProfileDir = Home + "/.thunderbird/x1.my-mails";
        ASSERT_TRUE(QDir().mkpath(ProfileDir));
        WriteText(Home + "/.thunderbird/profiles.ini",
                  "[Profile0]\nName=My Mails\nIsRelative=1\nPath=x1.my-mails\nDefault=1\n");
        WriteText(Dir.filePath("registry/machine.ini"),
                  "[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n");
        Dest = Dir.filePath("backup target");
        Settings = Home + "/.config/Quorvane6/QvMail.ini";
        WriteText(Settings, "[Config]\nBackupDirectory=" + Dest + "\nWaitTime=9\n");
        Record = Dir.filePath("record.txt");
    }

    // Runs QvMail with Args as a timer or a remote shell would: no display, no terminal input.
    int RunQvMail(const QStringList& Args, int FakeExit)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", Home);
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("QV_REGISTRY_DIR", Dir.filePath("registry"));
        env.insert("QV_FAKE_RECORD", Record);
        env.insert("QV_FAKE_EXIT", QString::number(FakeExit));
        // Never the real logind, should a run ask for an action by mistake.
        env.insert("QV_LOGIND_BUS_ADDRESS", "unix:path=" + Dir.filePath("no-bus"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QvMailPath, Args);
        EXPECT_TRUE(process.waitForFinished(60000)) << "QvMail must not wait for anybody";
        StdErr = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir Dir;
    QString Home, ProfileDir, Dest, Settings, Record, StdErr;
};

TEST_F(QvMailProgramTest, UnattendedBackupRunsEndToEnd)
{
    QFile settings(Settings);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settings.readAll();
    settings.close();

    EXPECT_EQ(RunQvMail({"My Mails", "/force", "/prompt:quiet"}, 0), 0) << StdErr.toStdString();
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record) << StdErr.toStdString();
    const QString job = Home + "/Documents/Quorvane/tb-My Mails.buj";
    EXPECT_EQ(record->Args,
              (QStringList{job, "/startapp:qvmail", "/prompt:quiet", "/status:normal", "/hide", "/force"}));
    EXPECT_TRUE(record->Job.contains("Destination=" + Dest)) << record->Job.toStdString();
    EXPECT_TRUE(record->Job.contains("Source=" + ProfileDir)) << record->Job.toStdString();
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(Dest + "/bu-profiles.ini")->ReadString("My Mails", "Path", ""),
              ProfileDir);
    EXPECT_FALSE(StdErr.contains("Error")) << StdErr.toStdString();

    // An unattended run leaves the settings file as it was.
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);
}

TEST_F(QvMailProgramTest, WithoutAProfileTheDefaultIsBackedUp)
{
    EXPECT_EQ(RunQvMail({"/force"}, 0), 0) << StdErr.toStdString();
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record) << StdErr.toStdString();
    EXPECT_TRUE(record->Args.value(0).endsWith("/tb-My Mails.buj")) << record->Args.value(0).toStdString();
}

TEST_F(QvMailProgramTest, ErrorsGoToStandardErrorWithTheProgramName)
{
    EXPECT_EQ(RunQvMail({"My Mails", "/force"}, 2), 0);
    EXPECT_TRUE(StdErr.contains("QvMail")) << StdErr.toStdString();
    EXPECT_TRUE(StdErr.contains("Error reported by Quorvane: Destination path not found!")) << StdErr.toStdString();

    QFile::remove(Record);
    EXPECT_EQ(RunQvMail({"gone", "/force", "/end:shutdown"}, 0), 0);
    EXPECT_TRUE(StdErr.contains("Profile \"gone\" not found!")) << StdErr.toStdString();
    EXPECT_FALSE(StdErr.contains("shutting down")) << StdErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Record));
}

} // namespace
