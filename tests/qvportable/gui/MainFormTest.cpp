#include "qvportable/gui/MainForm.h"

#include "foundation/ProgramPaths.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinShell.h"
#include "foundation/gui/HistoryCombo.h"
#include "qvportable/TaskShortcut.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace QvPortable;

namespace {

// A temporary home and a folder-backed device "Test Phone":
//
//   Internal storage/DCIM/Camera/IMG_0002.JPG (big), IMG_0001.jpg (small, older), Internal storage/Music/,
//   SD card/
class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SettingsDir = Dir.filePath("home/.config/Quorvane6/");
        Phone = Dir.filePath("devices/Phone");
        WriteText(Phone + "/device.ini",
                  "[Device]\nName=Test Phone\nManufacturer=Maker\nPowerSource=0\nPowerLevel=55\n");
        const QString camera = Phone + "/Internal storage/DCIM/Camera/";
        WriteBytes(camera + "IMG_0002.JPG", QByteArray(3000, 'x'));
        WriteBytes(camera + "IMG_0001.jpg", "small");
        QFile old(camera + "IMG_0001.jpg");
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(8, 0)), QFileDevice::FileModificationTime));
        ASSERT_TRUE(QDir().mkpath(Phone + "/Internal storage/Music"));
        ASSERT_TRUE(QDir().mkpath(Phone + "/SD card"));
    }

    std::unique_ptr<TMainForm> Start(const QStringList& Args = {})
    {
        auto form = StartQvPortable(Args);
        EXPECT_NE(form, nullptr);
        return form;
    }

    // The form shown, with its device list read as the start timer does.
    std::unique_ptr<TMainForm> Shown(const QStringList& Args = {})
    {
        auto form = Start(Args);
        form->show();
        form->tmStartTimer();
        return form;
    }

    QString TaskFile(const QString& Name) const { return Dir.filePath("home/Documents/Quorvane/" + Name); }
    // The task "Cards.pvj": the folder "SD card" of the device "Test Phone".
    void WriteCardsTask() const
    {
        TDeviceTask task;
        task.DeviceName = "Test Phone";
        task.Folders = {"SD card"};
        QString error;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(TaskFile("Cards.pvj")).path()));
        ASSERT_TRUE(WriteDeviceTask(TaskFile("Cards.pvj"), task, error)) << error.toStdString();
    }

    // Paths of the tree nodes selected, in the order of selection.
    static QStringList SelectedPaths(TMainForm& Form)
    {
        QStringList paths;
        for (int index : Form.SelectedFolders())
            paths << Form.Session().Device()->Content()->GetObject(index)->Path();
        return paths;
    }

    QTemporaryDir Dir;
    QString SettingsDir;
    QString Phone;
    TScopedEnvVar HomeVar{"HOME", Dir.filePath("home")};
    TScopedEnvVar ConfigVar{"XDG_CONFIG_HOME", Dir.filePath("home/.config")};
    TScopedEnvVar RegistryVar{"QV_REGISTRY_DIR", Dir.filePath("registry")};
    TScopedEnvVar DevicesVar{"QV_TEST_DEVICES", Dir.filePath("devices/Phone")};
    MessageBoxScript Boxes;
};

// Every enabled button answers and every visible control lies whole inside its parent. With QV_SCREENSHOT_DIR
// set, the window is saved there.
TEST_F(MainFormTest, EveryEnabledButtonAnswersAndEveryControlFits)
{
    const auto form = Shown();
    EXPECT_EQ(UnconnectedControls(*form).join(u' ').toStdString(), "");
    EXPECT_EQ(MisplacedControls(*form).join(u' ').toStdString(), "");
    if (const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !shots.isEmpty())
        form->grab().save(shots + QStringLiteral("/QvPortable.png"));
}

// The window opens whole inside the screen's work area, also where its settings place it beyond the screen's
// edge, and with every control of the largest settings whole. The test runs on the test platform's screen, and
// at 1280x800 and twice that at the scale 2 (tests/CMakeLists.txt).
TEST_F(MainFormTest, WindowOpensInsideTheScreen)
{
    WriteBytes(SettingsDir + ProgramName() + ".ini",
               "[Config]\nTop=3000\nLeft=4000\nCompress=1\n[TimeSlot]\nTimeMode=3\n");
    const auto form = Shown();
    const QRect area = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                                      << " on " << area.width() << "x" << area.height();
    EXPECT_TRUE(form->FromDate->isVisible() && form->NoCompList->isVisible());
    EXPECT_EQ(MisplacedControls(*form).join(u' ').toStdString(), "");
    if (const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !shots.isEmpty())
        form->grab().save(shots + QStringLiteral("/QvPortable-largest.png"));
}

TEST_F(MainFormTest, StartBackupCopiesTheSelectedFolders)
{
    const auto form = Shown();
    form->SelectDevice(0, false);
    form->SelectFolderNode(form->Session().Device()->Content()->GetObjectIndexByPath("Internal storage\\DCIM\\Camera"));
    form->edDestDir->setCurrentText(Dir.filePath("backup/%device%"));
    // Each file's progress shows while it is copied, and gives way to the file's line.
    QStringList progress;
    form->Session().OnProgressLine = [&, shown = form->Session().OnProgressLine](const QString& Line) {
        progress << Line;
        shown(Line);
    };
    form->bbStart->click();
    EXPECT_TRUE(progress.contains("    Copying: IMG_0001.jpg (0%)")) << progress.join(u'|').toStdString();
    EXPECT_FALSE(form->meProgress->toPlainText().contains("Copying")) << form->meProgress->toPlainText().toStdString();
    EXPECT_EQ(ReadBytes(Dir.filePath("backup/Test Phone/Internal storage/DCIM/Camera/IMG_0001.jpg")), "small");
    EXPECT_EQ(form->edLastDir->text(), "Internal storage/DCIM/Camera");
    EXPECT_TRUE(form->meProgress->toPlainText().contains("2 files copied"))
        << form->meProgress->toPlainText().toStdString();
    EXPECT_TRUE(form->bbStart->isEnabled());
}

TEST_F(MainFormTest, DeviceClickShowsTheDeviceAndSelectsItsStorages)
{
    const auto form = Shown();
    ASSERT_EQ(form->lbDevices->count(), 1);
    EXPECT_EQ(form->lbDevices->item(0)->text(), "Test Phone");
    EXPECT_TRUE(form->meProgress->toPlainText().endsWith("  Loading device list\n    1 portable device found"));

    form->SelectDevice(0, true);
    // The progress count gave way to the final one.
    EXPECT_TRUE(form->meProgress->toPlainText().endsWith(
        "1 portable device found\n  Selected: Test Phone\n  Reading the directory structure\n    8 objects found\n"
        "    3 directories found"))
        << form->meProgress->toPlainText().toStdString();
    EXPECT_EQ(form->gbDevice->title(), "Test Phone");
    EXPECT_EQ(form->laManu->text(), "Maker");
    EXPECT_EQ(form->laPower->text(), "Battery (55%)");
    EXPECT_EQ(SelectedPaths(*form), (QStringList{"Internal storage", "SD card"}));
    // The storages show as expandable; expanding one adds its folders sorted, each expandable again.
    QTreeWidgetItem* storage = form->tvObjects->topLevelItem(0)->child(0);
    ASSERT_EQ(storage->childCount(), 1);
    storage->setExpanded(true);
    ASSERT_EQ(storage->childCount(), 2);
    EXPECT_EQ(storage->child(0)->text(0), "DCIM");
    EXPECT_EQ(storage->child(1)->text(0), "Music");
    EXPECT_EQ(storage->child(0)->childCount(), 1);

    // The files: by name first; a click on "Size" sorts descending, a second one ascending.
    const int camera = form->Session().Device()->Content()->GetObjectIndexByPath("Internal storage\\DCIM\\Camera");
    form->ShowFileList(camera);
    ASSERT_EQ(form->lvFiles->topLevelItemCount(), 2);
    EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_0001.jpg");
    form->lvFiles->header()->sectionClicked(2);
    EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_0002.JPG");
    form->lvFiles->header()->sectionClicked(2);
    EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_0001.jpg");
    form->lvFiles->header()->sectionClicked(1);
    EXPECT_EQ(form->lvFiles->topLevelItem(0)->text(0), "IMG_0002.JPG");

    // A new device list forgets the device: nothing shown refers to it any more.
    form->RefreshDeviceList();
    EXPECT_EQ(form->Session().Device(), nullptr);
    EXPECT_EQ(form->tvObjects->topLevelItemCount(), 0);
    EXPECT_EQ(form->lvFiles->topLevelItemCount(), 0);
    EXPECT_TRUE(form->SelectedFolders().isEmpty());
}

// The power shows as far as the device tells it.
TEST_F(MainFormTest, PowerShowsWhatTheDeviceTells)
{
    struct Case
    {
        const char* Keys;
        const char* Shown;
    };
    const Case cases[] = {
        {"PowerSource=0\nPowerLevel=55\n", "Battery (55%)"},
        {"PowerSource=1\nPowerLevel=100\n", "External (100%)"},
        {"PowerSource=0\n", "Battery"},
        {"", "unknown"},
        {"PowerSource=7\nPowerLevel=30\n", "unknown (30%)"},
    };
    for (const Case& c : cases) {
        WriteText(Phone + "/device.ini", QStringLiteral("[Device]\nName=Test Phone\n") + c.Keys);
        const auto form = Shown();
        form->SelectDevice(0, true);
        EXPECT_EQ(form->laPower->text(), c.Shown) << c.Keys;
    }
}

TEST_F(MainFormTest, TaskIsSavedAndLoadedWithItsFolders)
{
    auto form = Shown();
    form->SelectDevice(0, false);
    const int camera = form->Session().Device()->Content()->GetObjectIndexByPath("Internal storage\\DCIM\\Camera");
    const int card = form->Session().Device()->Content()->GetObjectIndexByPath("SD card");
    form->SelectFolderNode(camera);
    form->SelectFolderNode(card);
    form->edDestDir->setCurrentText("/backup/%device%");
    form->rbOverwrite[1]->setChecked(true);
    form->cbComp->setChecked(true);
    form->cbZipComp->setChecked(true);
    form->cbTimeSlot->setCurrentIndex(tmLastDays);
    form->TimeSlotChanged(tmLastDays);
    form->reDays->setValue(3);
    const QString task = TaskFile("Photos.pvj");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(task).path()));
    ASSERT_TRUE(form->SaveDeviceTask(task));
    EXPECT_EQ(form->TaskName(), task);
    EXPECT_EQ(form->EditStatus(), esSaved);
    // The file stores the folders as task files always did, whatever the window shows.
    TDeviceTask stored;
    QString error;
    ASSERT_TRUE(ReadDeviceTask(task, stored, error)) << error.toStdString();
    EXPECT_EQ(stored.Folders, (QStringList{"Internal storage\\DCIM\\Camera", "SD card"}));

    form = Shown({"Photos"});
    EXPECT_EQ(form->TaskName(), task);
    EXPECT_TRUE(form->windowTitle().endsWith(" [Photos.pvj]")) << form->windowTitle().toStdString();
    EXPECT_EQ(form->lbDevices->currentRow(), 0);
    // The folder two levels below its storage is selected too.
    EXPECT_EQ(SelectedPaths(*form), (QStringList{"Internal storage\\DCIM\\Camera", "SD card"}));
    EXPECT_EQ(form->edDestDir->currentText(), "/backup/%device%");
    EXPECT_TRUE(form->rbOverwrite[1]->isChecked());
    EXPECT_TRUE(form->cbZipComp->isChecked());
    EXPECT_TRUE(form->cbZipComp->isVisible());
    EXPECT_EQ(form->cbTimeSlot->currentIndex(), tmLastDays);
    EXPECT_EQ(form->reDays->value(), 3);
    EXPECT_TRUE(form->reDays->isVisible());
    EXPECT_FALSE(form->FromDate->isVisible());
    EXPECT_EQ(form->EditStatus(), esSaved);
    EXPECT_TRUE(form->bbShortcut->isEnabled());
    EXPECT_FALSE(form->bbSave->isEnabled());

    // A change enables "Save"; "No" to the question on closing keeps the file and counts as saved.
    const QByteArray saved = ReadBytes(task);
    form->rbOverwrite[2]->setChecked(true);
    EXPECT_EQ(form->EditStatus(), esChanged);
    EXPECT_TRUE(form->bbSave->isEnabled());
    // A save that fails keeps the task as it was, and its changes unsaved.
    EXPECT_FALSE(form->SaveDeviceTask(Dir.filePath("no folder/Photos.pvj")));
    EXPECT_TRUE(Boxes.Texts().last().startsWith("Error writing to")) << Boxes.Texts().last().toStdString();
    EXPECT_EQ(form->TaskName(), task);
    EXPECT_EQ(form->EditStatus(), esChanged);
    Boxes.Queue(mrNo);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadBytes(task), saved);
    EXPECT_EQ(Boxes.Texts().last(), "Save changed task to \"Photos.pvj\"?");
    // Closing wrote the settings.
    EXPECT_EQ(
        TUnicodeIniFile::CreateForRead(SettingsDir + ProgramName() + ".ini")->ReadString("Config", "Overwrite", ""),
        "2");
}

// Folders that a damaged count left out of a task file are not saved over unasked; stale folder keys beyond the
// count are no damage, and the task saves without a question.
TEST_F(MainFormTest, FoldersADamagedCountLeftOutAreNotSavedOverUnasked)
{
    const QString task = TaskFile("Photos.pvj");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(task).path()));
    const QByteArray damaged = "[Config]\nDeviceName=Test Phone\nDirCount=2x\n[Directories]\nDir00=SD card\n"
                               "Dir01=Internal storage\\DCIM\n";
    WriteBytes(task, damaged);
    const auto form = Shown({"Photos"});
    ASSERT_EQ(form->TaskName(), task);
    EXPECT_EQ(SelectedPaths(*form), QStringList());
    const qsizetype before = Boxes.Texts().size();
    Boxes.Queue(mrNo);
    EXPECT_FALSE(form->SaveDeviceTask(task));
    ASSERT_EQ(Boxes.Texts().size(), before + 1);
    EXPECT_EQ(Boxes.Texts().last(), "The task file \"" + task +
                                        "\" is damaged: 2 folders in it could not be read, and saving the task "
                                        "erases them.\r\nSave anyway?");
    EXPECT_EQ(ReadBytes(task), damaged);
    Boxes.Queue(mrYes);
    EXPECT_TRUE(form->SaveDeviceTask(task));
    EXPECT_EQ(Boxes.Texts().size(), before + 2);
    // Saved once, the task is the window's own: the next save asks nothing.
    EXPECT_TRUE(form->SaveDeviceTask(task));
    EXPECT_EQ(Boxes.Texts().size(), before + 2);

    WriteBytes(task, "[Config]\nDeviceName=Test Phone\nDirCount=1\n[Directories]\nDir00=SD card\n"
                     "Dir01=Internal storage\\DCIM\n");
    ASSERT_TRUE(form->LoadDeviceTask(task));
    EXPECT_EQ(SelectedPaths(*form), QStringList{"SD card"});
    EXPECT_TRUE(form->SaveDeviceTask(task));
    EXPECT_EQ(Boxes.Texts().size(), before + 2);
}

// A task that cannot be loaded leaves the window's task as it was, so that no later save writes over it.
TEST_F(MainFormTest, FailedLoadNeverBecomesTheTask)
{
    const QString foreign = TaskFile("Other.pvj");
    WriteBytes(foreign, "[Job]\nSource=/home\n");
    WriteBytes(TaskFile("Absent.pvj"), "[Config]\nDeviceName=Absent\n");
    const auto form = Shown({"Other"});
    EXPECT_TRUE(form->TaskName().isEmpty());
    ASSERT_FALSE(Boxes.Texts().isEmpty());
    EXPECT_EQ(Boxes.Texts().last(), "\"" + foreign + "\" is no backup task for portable devices");

    // The device is asked for until the user gives up.
    Boxes.Queue(mrYes);
    Boxes.Queue(mrNo);
    EXPECT_FALSE(form->LoadDeviceTask(TaskFile("Absent.pvj")));
    const QStringList texts = Boxes.Texts().mid(1);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "Portable device \"Absent\" is not ready!\r\nPlease connect it to the computer and activate "
                        "the device!\r\nContinue?");
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_TRUE(form->meProgress->toPlainText().endsWith("  *** Portable device \"Absent\" is not ready!"));
    EXPECT_TRUE(form->TaskName().isEmpty());
    form->rbOverwrite[2]->setChecked(true);
    EXPECT_FALSE(form->bbSave->isEnabled());
    EXPECT_EQ(ReadBytes(foreign), "[Job]\nSource=/home\n");
}

// A time slot written under another locale loads; one that reads in no form is "All", with a line in the log and
// no box. The settings file's filter stays, also in what the window writes when it closes, and the slot it then
// writes reads.
TEST_F(MainFormTest, TimeSlotsOfOtherLocalesLoad)
{
    const QString ini = SettingsDir + ProgramName() + ".ini";
    WriteBytes(ini, "[FileFilter]\nFilterMode=1\nFilter=*.jpg\n[TimeSlot]\nTimeMode=4\nDayTime=half past six\n");
    WriteBytes(TaskFile("Photos.pvj"), "[Config]\nDeviceName=Test Phone\nDirCount=1\n[Directories]\nDir00=SD card\n"
                                       "[TimeSlot]\nTimeMode=3\nDayTime=6:00:00 PM\nDateFrom=12/31/2023\n"
                                       "DateTo=1/15/2024\n");
    auto form = Shown();
    EXPECT_EQ(form->cbTimeSlot->currentIndex(), tmAll);
    EXPECT_TRUE(form->meProgress->toPlainText().endsWith("\n  * The time slot in \"" + ini +
                                                         "\" is set to \"All\": Invalid value for \"DayTime\": "
                                                         "\"half past six\""))
        << form->meProgress->toPlainText().toStdString();
    EXPECT_TRUE(form->close());
    const TQvPortableConfig saved = ReadQvPortableConfig(ini);
    EXPECT_EQ(saved.Copy.Filter.Mode(), fmInclude);
    EXPECT_EQ(saved.Copy.Filter.Filter(), "*.jpg");

    form = Shown();
    EXPECT_FALSE(form->meProgress->toPlainText().contains("time slot"));
    ASSERT_TRUE(form->LoadDeviceTask(TaskFile("Photos.pvj")));
    EXPECT_EQ(form->TaskName(), TaskFile("Photos.pvj"));
    EXPECT_EQ(form->cbTimeSlot->currentIndex(), tmSpan);
    EXPECT_EQ(form->FromDate->date(), QDate(2023, 12, 31));
    EXPECT_EQ(form->ToDate->date(), QDate(2024, 1, 15));

    WriteBytes(TaskFile("Photos.pvj"), "[Config]\nDeviceName=Test Phone\n[TimeSlot]\nTimeMode=2\nDateTo=31.13.2023\n");
    ASSERT_TRUE(form->LoadDeviceTask(TaskFile("Photos.pvj")));
    EXPECT_EQ(form->cbTimeSlot->currentIndex(), tmAll);
    EXPECT_TRUE(form->meProgress->toPlainText().contains(
        "\n  * The time slot in \"" + TaskFile("Photos.pvj") +
        "\" is set to \"All\": Invalid value for \"DateTo\": \"31.13.2023\"\n"))
        << form->meProgress->toPlainText().toStdString();
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(u'|').toStdString();
}

// Every copy setting that a task stores marks the loaded task changed: "Save" is offered, and closing asks.
TEST_F(MainFormTest, EveryStoredSettingMarksTheTaskChanged)
{
    WriteCardsTask();
    const auto form = Shown({"Cards"});
    ASSERT_EQ(form->EditStatus(), esSaved);

    struct Case
    {
        const char* Setting;
        std::function<void(TMainForm&)> Change;
    };
    const Case cases[] = {
        {"archive bit", [](TMainForm& F) { F.cbArchive->setChecked(!F.cbArchive->isChecked()); }},
        {"compress", [](TMainForm& F) { F.cbComp->setChecked(!F.cbComp->isChecked()); }},
        {"overwrite", [](TMainForm& F) { F.rbOverwrite[2]->setChecked(true); }},
        {"destination", [](TMainForm& F) { F.edDestDir->setCurrentText("/elsewhere"); }},
    };
    for (const Case& c : cases) {
        form->SetEditStatus(esSaved);
        c.Change(*form);
        EXPECT_EQ(form->EditStatus(), esChanged) << c.Setting;
        EXPECT_TRUE(form->bbSave->isEnabled()) << c.Setting;
    }
    Boxes.Queue(mrCancel);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(Boxes.Texts().last(), "Save changed task to \"Cards.pvj\"?");
}

// The shortcut runs the task file, so changes only the window holds are offered for saving first, at the
// button, on the screen: "Cancel" makes nothing, "No" makes the shortcut to the file as it is and keeps the
// changes to save, "Yes" saves them into the file the shortcut runs.
TEST_F(MainFormTest, ShortcutAsksToSaveAChangedTaskFirst)
{
    WriteCardsTask();
    const auto form = Shown({"Cards"});
    const QString task = TaskFile("Cards.pvj");
    const QString link = ShellLinkFileName(TaskShortcutLink(task));
    const QByteArray stored = ReadBytes(task);
    form->rbOverwrite[2]->setChecked(true);
    ASSERT_EQ(form->EditStatus(), esChanged);

    const QRect screen = form->screen()->availableGeometry();
    const QString question = "Save changed task to \"Cards.pvj\"?";
    Boxes.Queue(mrCancel);
    form->bbShortcut->click();
    ASSERT_EQ(Boxes.Texts(), QStringList{question});
    EXPECT_TRUE(screen.contains(Boxes.Shown().last().Pos))
        << Boxes.Shown().last().Pos.x() << "," << Boxes.Shown().last().Pos.y();
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_EQ(form->EditStatus(), esChanged);

    Boxes.Queue(mrNo);
    Boxes.Queue(mrYes); // "Create desktop shortcut"
    form->bbShortcut->click();
    EXPECT_TRUE(QFileInfo::exists(link));
    EXPECT_EQ(ReadBytes(task), stored);
    EXPECT_EQ(form->EditStatus(), esChanged);
    EXPECT_TRUE(form->bbSave->isEnabled());
    ASSERT_TRUE(QFile::remove(link));

    Boxes.Queue(mrYes);
    Boxes.Queue(mrYes);
    form->bbShortcut->click();
    EXPECT_TRUE(QFileInfo::exists(link));
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(task)->ReadString("Config", "Overwrite", ""), "2");
    EXPECT_EQ(form->EditStatus(), esSaved);
    EXPECT_EQ(Boxes.Texts().filter(question).size(), 3);

    // A saved task is not asked about.
    const qsizetype asked = Boxes.Texts().size();
    Boxes.Queue(mrYes);
    form->bbShortcut->click();
    EXPECT_EQ(Boxes.Texts().size(), asked + 1);
    EXPECT_TRUE(Boxes.Texts().last().contains("Replace existing desktop shortcut"))
        << Boxes.Texts().last().toStdString();
}

// The "%" button puts a placeholder at the end of the destination as a folder of its own.
TEST_F(MainFormTest, PlaceholderAtTheEndOfTheDestinationStartsAFolder)
{
    const auto form = Shown();
    form->edDestDir->setCurrentText("/backup/Phone");
    form->edDestDir->lineEdit()->end(false);
    form->InsertDestinationPlaceholder("%date%");
    EXPECT_EQ(form->edDestDir->currentText(), "/backup/Phone/%date%");
    form->edDestDir->lineEdit()->setCursorPosition(8);
    form->InsertDestinationPlaceholder("%device%");
    EXPECT_EQ(form->edDestDir->currentText(), "/backup/%device%Phone/%date%");
}

// A task whose device is not connected waits for it; the device plugged in meanwhile shows in the list beside
// the others, and is the one selected.
TEST_F(MainFormTest, DevicePluggedInWhileTheTaskWaitsShowsInTheList)
{
    const QString camera = Dir.filePath("devices/Camera");
    WriteText(camera + "/device.ini", "[Device]\nName=Test Camera\nDeviceType=1\n");
    WriteBytes(camera + "/SD/DCIM/100OPTIX/P0001.JPG", "photo");
    TDeviceTask task;
    task.DeviceName = "Test Camera";
    task.Folders = {"SD\\DCIM"};
    QString error;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(TaskFile("Photos.pvj")).path()));
    ASSERT_TRUE(WriteDeviceTask(TaskFile("Photos.pvj"), task, error));
    const auto form = Shown();
    ASSERT_EQ(form->lbDevices->count(), 1);

    // The user plugs the camera in while the question is open, and answers Yes.
    class TPlugIn : public MessageBoxHandler
    {
    public:
        explicit TPlugIn(QString Devices) : FDevices(std::move(Devices)) {}
        TModalResult Answer(const TMsgBox&) override
        {
            qputenv("QV_TEST_DEVICES", FDevices.toUtf8());
            ++Asked;
            return mrYes;
        }
        int Asked = 0;

    private:
        QString FDevices;
        TScopedInstall<MessageBox> FInstall{this};
    };
    TPlugIn user(Phone + QDir::listSeparator() + camera);
    ASSERT_TRUE(form->LoadDeviceTask(TaskFile("Photos.pvj")));
    EXPECT_EQ(user.Asked, 1);
    ASSERT_EQ(form->lbDevices->count(), 2);
    EXPECT_EQ(form->lbDevices->item(0)->text(), "Test Phone");
    EXPECT_EQ(form->lbDevices->item(1)->text(), "Test Camera");
    EXPECT_EQ(form->lbDevices->currentRow(), 1);
    EXPECT_EQ(form->gbDevice->title(), "Test Camera");
    EXPECT_EQ(SelectedPaths(*form), QStringList{"SD\\DCIM"});
}

// While the copy runs, the event loop goes on: nothing may change the device, the task or the window under it.
TEST_F(MainFormTest, ActionsWaitWhileACopyRuns)
{
    const auto form = Start();
    bool checked = false;
    form->Session().CopyFolders = [&](TPortableSession& Session, const TCopyJob& Job) {
        for (QWidget* w : std::initializer_list<QWidget*>{form->bbStart, form->bbRefresh, form->lbDevices, form->bbOpen,
                                                          form->bbSaveAs, form->bbReset, form->bbQuit})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(form->close());
        // The busy cursor shows that the window works.
        EXPECT_TRUE(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
        EXPECT_EQ(Job.Folders.size(), 2);
        EXPECT_EQ(Job.Destination, "/backup");
        Session.AddLogLine("copying", 4);
        checked = true;
        return TCopyOutcome();
    };
    form->show();
    form->tmStartTimer();
    form->SelectDevice(0, true);
    form->edDestDir->setCurrentText("/backup");
    form->bbStart->click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->meProgress->toPlainText(), "    copying");
    EXPECT_TRUE(form->bbStart->isEnabled());
    EXPECT_TRUE(form->bbQuit->isEnabled());

    form->tvObjects->clearSelection();
    form->bbStart->click();
    EXPECT_EQ(form->meProgress->toPlainText(), "No directory selected");
}

TEST_F(MainFormTest, FilterAndCompressControlsFollowTheSettings)
{
    WriteBytes(SettingsDir + ProgramName() + ".ini",
               "[Config]\nCompress=0\nNoCompTypes=#\n[FileFilter]\nRegular=1\nFilterMode=2\nFilter=^tmp\n");
    const auto form = Shown();
    EXPECT_EQ(form->edFilterMask->text(), "all except ^tmp");
    EXPECT_TRUE(form->lbRegular->isVisible());
    EXPECT_FALSE(form->NoCompList->isVisible());
    EXPECT_EQ(form->NoCompList->count(), 0);
    form->cbComp->setChecked(true);
    EXPECT_TRUE(form->NoCompList->isVisible());
    EXPECT_TRUE(form->cbZipComp->isVisible());
    form->cbZipComp->setChecked(true);
    form->cbComp->setChecked(false);
    EXPECT_FALSE(form->cbZipComp->isChecked());

    // "Reset" turns the filter off and the time slot back to "All".
    form->cbTimeSlot->setCurrentIndex(tmToday);
    form->TimeSlotChanged(tmToday);
    EXPECT_TRUE(form->FromDate->isVisible());
    Boxes.Queue(mrYes);
    form->bbResetClick();
    EXPECT_EQ(form->edFilterMask->text(), "All files");
    EXPECT_EQ(form->cbTimeSlot->currentIndex(), tmAll);
    EXPECT_FALSE(form->FromDate->isVisible());
}

// /force without /close runs the task in the window, which stays open and writes no log file.
TEST_F(MainFormTest, ForceWithoutCloseRunsTheTaskInTheWindow)
{
    WriteCardsTask();

    auto form = Start({"Cards", "/force"});
    MessageBox::SetUnattendedDelay(0);
    QList<int> copied;
    form->Session().CopyFolders = [&](TPortableSession&, const TCopyJob& Job) {
        copied = Job.Folders;
        return TCopyOutcome();
    };
    form->show();
    form->tmStartTimer();
    EXPECT_EQ(copied.size(), 1);
    const QString log = form->meProgress->toPlainText();
    EXPECT_TRUE(log.contains("\n=========================\n==> Start: ")) << log.toStdString();
    EXPECT_TRUE(log.contains(" - Backup task: Cards.pvj\n==> Backup finished: ")) << log.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(SettingsDir + "pv-Cards.log"));

    // /close alone changes nothing: the task is loaded, not run.
    copied.clear();
    form = Start({"Cards", "/close"});
    form->Session().CopyFolders = [&](TPortableSession&, const TCopyJob& Job) {
        copied = Job.Folders;
        return TCopyOutcome();
    };
    form->show();
    form->tmStartTimer();
    EXPECT_EQ(form->TaskName(), TaskFile("Cards.pvj"));
    EXPECT_TRUE(copied.isEmpty());
}

} // namespace
