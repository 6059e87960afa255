// QvPortable as a process: the unattended run of a task from the command line, with no display and nobody to
// answer, against a folder-backed test device.

#include "foundation/HistoryList.h"
#include "qvportable/DeviceTask.h"
#include "qvportable/QvPortableSettings.h"
#include "tests/fakes/CaughtSignals.h"
#include "tests/fakes/TestDevices.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/WaitFor.h"

#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>

using namespace QvPortable;

namespace {

const QString QvPortablePath = QStringLiteral(QV_TEST_BIN_DIR "/../qvportable/QvPortable");

// A home folder with a task folder whose name holds a blank, and the device "Test Phone".
class QvPortableProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QvPortablePath).isExecutable()) << "build the QvPortable target first";
        ASSERT_TRUE(Dir.isValid());
        Home = Dir.filePath("home");
        Phone = Dir.filePath("devices/Phone");
        WriteText(Phone + "/device.ini", "[Device]\nName=Test Phone\n");
        WriteBytes(Phone + "/Internal storage/DCIM/IMG_0001.JPG", "image");
        Task = Home + "/My Tasks/Photos.pvj";
        ASSERT_TRUE(QDir().mkpath(Home + "/My Tasks"));
        SettingsDir = Home + "/.config/Quorvane6/";
    }

    void WriteTask(const QString& DeviceName)
    {
        TDeviceTask task;
        task.DeviceName = DeviceName;
        task.Destination = Dir.filePath("backup");
        task.Folders = {"Internal storage\\DCIM"};
        QString error;
        ASSERT_TRUE(WriteDeviceTask(Task, task, error)) << error.toStdString();
    }

    // Runs QvPortable with Args as a timer or a remote shell would: no display, no terminal input.
    // During, when given, acts on the process while it runs.
    int Run(const QStringList& Args, const QString& Lang = QString(), const std::function<void(QProcess&)>& During = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        if (!Lang.isEmpty()) {
            for (const char* name : {"LC_ALL", "LC_TIME", "LANGUAGE"})
                env.remove(QString::fromLatin1(name));
            env.insert("LANG", Lang);
        }
        env.insert("HOME", Home);
        env.insert("XDG_CONFIG_HOME", Home + "/.config");
        env.insert("QV_REGISTRY_DIR", Dir.filePath("registry"));
        env.insert("QV_TEST_DEVICES", Phone);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setWorkingDirectory(Dir.path());
        process.start(QvPortablePath, Args);
        if (During)
            During(process);
        EXPECT_TRUE(process.waitForFinished(60000)) << "QvPortable must not wait for anybody";
        StdErr = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir Dir;
    QString Home, Phone, Task, SettingsDir, StdErr;
};

// The session's end, SIGINT or the terminal's hang-up close the window as its Close does: the settings are written
// with the window's place, nothing is asked, and the program ends as after a Close.
TEST_F(QvPortableProgramTest, ASignalClosesTheIdleWindowAsItsCloseDoes)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(SettingsDir + "QvPortable.ini");
        const int status = Run({}, QString(), [&](QProcess& Process) {
            ASSERT_TRUE(WaitFor([&] { return CatchesSignal(Process.processId(), signal); }));
            kill(static_cast<pid_t>(Process.processId()), signal);
        });
        EXPECT_EQ(status, 0) << StdErr.toStdString();
        EXPECT_TRUE(ReadQvPortableConfig(SettingsDir + "QvPortable.ini").HasPosition) << StdErr.toStdString();
    }
}

TEST_F(QvPortableProgramTest, UnattendedRunCopiesTheTask)
{
    WriteTask("Test Phone");
    // The path begins with "/" and holds a blank: it is the task, not an option.
    EXPECT_EQ(Run({Task, "/force", "/close"}), 0) << StdErr.toStdString();
    EXPECT_EQ(ReadBytes(Dir.filePath("backup/Internal storage/DCIM/IMG_0001.JPG")), "image");
    const QString log = ReadText(SettingsDir + "pv-Photos.log").remove(u'\r');
    EXPECT_TRUE(log.contains("\n  Selected: Test Phone\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("==> Start: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("    + Copied: IMG_0001.JPG\n  1 file copied\n==> Backup finished: "))
        << log.toStdString();

    // A file that cannot be copied (a folder stands where it should go) makes the exit status non-zero.
    QFile::remove(Dir.filePath("backup/Internal storage/DCIM/IMG_0001.JPG"));
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("backup/Internal storage/DCIM/IMG_0001.JPG")));
    EXPECT_EQ(Run({Task, "/force", "/close"}), 1);
    EXPECT_TRUE(ReadText(SettingsDir + "pv-Photos.log").contains("  *** "))
        << ReadText(SettingsDir + "pv-Photos.log").toStdString();
}

// The run's task becomes what the window shows next time, as after the window ran it and closed: its copy
// settings, keys it lacks taken from the settings, and its destination at the top of the history. The window's
// position and the rest of the history stay.
TEST_F(QvPortableProgramTest, UnattendedRunKeepsItsTaskInTheSettings)
{
    const QString iniName = SettingsDir + "QvPortable.ini";
    TQvPortableConfig config;
    config.HasPosition = true;
    config.Top = 40;
    config.Left = 30;
    config.Copy.NoCompTypes = QStringList{"xyz"};
    QString error;
    ASSERT_TRUE(QDir().mkpath(SettingsDir));
    ASSERT_TRUE(WriteQvPortableConfig(iniName, config, error)) << error.toStdString();
    THistoryList history;
    history.AddString("/media/earlier");
    ASSERT_EQ(history.SaveToIni(iniName, DestinationSection, false), 0);
    // A task file that names no extensions to leave uncompressed.
    WriteText(Task, "[Config]\nDeviceName=Test Phone\nDestination=" + Dir.filePath("backup") +
                        "\nOverwrite=2\nDirCount=1\n[Directories]\nDir00=Internal storage\\DCIM\n");

    EXPECT_EQ(Run({Task, "/force", "/close"}), 0) << StdErr.toStdString();
    const TQvPortableConfig saved = ReadQvPortableConfig(iniName);
    EXPECT_EQ(saved.Copy.Overwrite, 2);
    EXPECT_EQ(saved.Copy.NoCompTypes, QStringList{"xyz"});
    EXPECT_TRUE(saved.HasPosition);
    EXPECT_EQ(saved.Top, 40);
    EXPECT_EQ(saved.Left, 30);
    history.LoadFromIni(iniName, DestinationSection);
    EXPECT_EQ(history.Strings(), QStringList({Dir.filePath("backup"), "/media/earlier"}));

    // A first run places no window: the settings it writes hold no position.
    ASSERT_TRUE(QFile::remove(iniName));
    EXPECT_EQ(Run({Task, "/force", "/close"}), 0) << StdErr.toStdString();
    EXPECT_FALSE(ReadQvPortableConfig(iniName).HasPosition);
    EXPECT_EQ(ReadQvPortableConfig(iniName).Copy.Overwrite, 2);
}

// A device named ".." with the destination the window offers, "<home>/Backup/%device%": its files stay below
// that folder, and nothing reaches the home folder's own settings.
TEST_F(QvPortableProgramTest, DeviceNamedDotDotStaysBelowTheDestination)
{
    WriteText(Phone + "/device.ini", "[Device]\nName=..\n");
    WriteBytes(Phone + "/.config/autostart/evil.desktop", "[Desktop Entry]\n");
    TDeviceTask task;
    task.DeviceName = "..";
    task.Destination = Home + "/Backup/%device%";
    task.Folders = {".config"};
    QString error;
    ASSERT_TRUE(WriteDeviceTask(Task, task, error)) << error.toStdString();

    EXPECT_EQ(Run({Task, "/force", "/close"}), 0) << StdErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Home + "/.config/autostart/evil.desktop"));
    EXPECT_EQ(ReadBytes(Home + "/Backup/__/.config/autostart/evil.desktop"), "[Desktop Entry]\n");
    const QString log = ReadText(SettingsDir + "pv-Photos.log");
    EXPECT_TRUE(log.contains("  * The name \"..\" is stored as \"__\"\r\n")) << log.toStdString();
}

// A file that cannot be copied under its name is not passed over: the log names it and the run fails.
TEST_F(QvPortableProgramTest, FileNameThatIsNoUtf8FailsTheRun)
{
    WriteTask("Test Phone");
    TRawNamedEntries entries;
    entries.WriteFile(Phone + "/Internal storage/DCIM", "IMG_\xE9.JPG", "image");
    EXPECT_EQ(Run({Task, "/force", "/close"}), 1) << StdErr.toStdString();
    EXPECT_EQ(ReadBytes(Dir.filePath("backup/Internal storage/DCIM/IMG_0001.JPG")), "image");
    const QString log = ReadText(SettingsDir + "pv-Photos.log");
    EXPECT_TRUE(
        log.contains("  *** \"Internal storage/DCIM/IMG_\\xE9.JPG\" is not copied: its name is not valid UTF-8"))
        << log.toStdString();
}

// A task's period means the same in every language: a past period copies nothing under German, also when it was
// written under the C locale ("1 Jan 2000") or a US one ("1/1/2000"); a date that reads under no form makes the
// slot "All", said in the log, and the run copies and succeeds.
TEST_F(QvPortableProgramTest, PastPeriodCopiesNothingInAnyLanguage)
{
    const QString slot = "\n[TimeSlot]\nTimeMode=3\nDateFrom=%1\nDateTo=%2\n";
    const QString head = "[Config]\nDeviceName=Test Phone\nDestination=" + Dir.filePath("backup") +
                         "\nDirCount=1\n[Directories]\nDir00=Internal storage\\DCIM";
    for (const auto& [from, to] : {std::pair{"2000-01-01", "2000-01-02"}, std::pair{"1 Jan 2000", "2 Jan 2000"},
                                   std::pair{"1/1/2000", "1/2/2000"}}) {
        WriteText(Task, head + slot.arg(from, to));
        for (const char* lang : {"de_DE.UTF-8", "C.UTF-8"}) {
            EXPECT_EQ(Run({Task, "/force", "/close"}, lang), 0) << StdErr.toStdString();
            EXPECT_FALSE(QFileInfo::exists(Dir.filePath("backup/Internal storage/DCIM/IMG_0001.JPG")))
                << from << " " << lang;
        }
    }

    WriteText(Task, head + slot.arg("Jan 1st 2000", "2000-01-02"));
    EXPECT_EQ(Run({Task, "/force", "/close"}, "de_DE.UTF-8"), 0) << StdErr.toStdString();
    EXPECT_TRUE(ReadText(SettingsDir + "pv-Photos.log")
                    .contains("  * The time slot in \"" + Task +
                              "\" is set to \"All\": Invalid value for \"DateFrom\": \"Jan 1st 2000\"\r\n"));
    EXPECT_EQ(ReadBytes(Dir.filePath("backup/Internal storage/DCIM/IMG_0001.JPG")), "image");
}

// A task that cannot run says why on standard error and in its log, and the exit status tells it.
TEST_F(QvPortableProgramTest, TaskThatCannotRunEndsWithItsMessage)
{
    WriteTask("Other Phone");
    EXPECT_EQ(Run({Task, "/force", "/close"}), 2);
    EXPECT_TRUE(StdErr.contains("Portable device \"Other Phone\" is not ready!")) << StdErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(SettingsDir + "QvPortable.ini")) << "a task that did not run is not kept";
    EXPECT_TRUE(
        ReadText(SettingsDir + "pv-Photos.log").contains("  *** Portable device \"Other Phone\" is not ready!"));

    WriteBytes(Task, "[Job]\nSource=/home\n");
    EXPECT_EQ(Run({Task, "/f", "/c"}), 2);
    EXPECT_TRUE(StdErr.contains("\"" + Task + "\" is no backup task for portable devices")) << StdErr.toStdString();
    EXPECT_EQ(ReadBytes(Task), "[Job]\nSource=/home\n");

    // A name without folder and extension lies in the job folder.
    EXPECT_EQ(Run({"Missing", "/force", "/close"}), 2);
    EXPECT_TRUE(StdErr.contains("Error reading \"" + Home + "/Documents/Quorvane/Missing.pvj\""))
        << StdErr.toStdString();
}

} // namespace
