/*
 * Checks help pages, volume paths, tool tips and history combo boxes with the desktop's side
 * replaced by recorders and fakes. ShowHelp is followed from the program path given to
 * InitProgramPaths, through the help folder derived from it, to the file URL handed to
 * QDesktopServices or to a message box if that fails. MessageBoxScript takes the boxes, and
 * TFakeMountTable supplies the mounts. Program paths and URL handlers hold for the whole process,
 * so the help tests end with a plain InitProgramPaths(), and TUrlRecorder gives its handler back
 * when it is destroyed.
 */
#include "foundation/gui/QvIntegration.h"

#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/gui/ListUtils.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/MessageBoxScript.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Receives the file URLs that the program asks the desktop to open.
class TUrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its name, so Open has to stay a slot of a Q_OBJECT class, and the
    // moc file included at the end is needed for it. Recording starts with the construction of the
    // object.
    TUrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TUrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // In the order of the calls, which the first help test compares.
    QList<QUrl> Urls;

public Q_SLOTS:
    void Open(const QUrl& Url) { Urls.append(Url); }
};

// A label that counts the tool-tip events reaching it.
class TTipLabel : public QLabel
{
public:
    using QLabel::QLabel;
    int Tips = 0;

protected:
    // Event filters run before event(), so a tip that a filter swallows is not counted. That is
    // how the test tells suppressed tips from delivered ones.
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::ToolTip)
            ++Tips;
        return QLabel::event(Event);
    }
};

// Sends the event directly, so no mouse has to hover and no delay has to pass. The result can be
// read as soon as this returns.
void AskForTip(QWidget* Widget)
{
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), Widget->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(Widget, &event);
}

// Opening for writing creates the file but not its folders, hence mkpath first. The file stays
// empty and is closed on return.
bool Touch(const QString& Path)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

TEST(QvIntegrationGui, ShowHelpOpensTheTopicPage)
{
    QTemporaryDir dir;
    // The program file itself is not created; its path alone leads from bin/ to
    // share/quorvane/help/ beside it.
    InitProgramPaths(dir.filePath("bin/QvStarter"));
    const QString help = dir.filePath("share/quorvane/help/");
    ASSERT_TRUE(Touch(help + "qve-help.html"));
    ASSERT_TRUE(Touch(help + "qv-starter.html"));
    ASSERT_TRUE(Touch(help + "qv-options.html"));
    EXPECT_EQ(GetHelpFileName(), help + "qve-help.html");

    {
        // This part has to run before TUrlRecorder exists, because with the recorder in place the
        // URL would be accepted and no box would appear.
        MessageBoxScript boxes;
        // Without a program to open it (the offscreen platform has none), the box names the page's address.
        ShowHelp("qv-options.html#mail");
        QUrl mail = QUrl::fromLocalFile(help + "qv-options.html");
        // The place is set as a fragment of its own; given to fromLocalFile, the "#" would be
        // encoded as part of the file name.
        mail.setFragment("mail");
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_EQ(boxes.Texts().first().toStdString(),
                  "No program was found to show the help. Open this address in a web browser:\r\n" +
                      mail.toString(QUrl::FullyEncoded).toStdString());
        EXPECT_TRUE(boxes.Texts().first().contains("file:///")) << boxes.Texts().first().toStdString();
    }

    TUrlRecorder desktop;
    MessageBoxScript boxes;
    ShowHelp("qv-starter.html");
    // An empty topic opens the page that GetHelpFileName returns.
    ShowHelp("");
    // A place in a page: the page's file is opened at that place.
    ShowHelp("qv-options.html#mail");
    QUrl mail = QUrl::fromLocalFile(help + "qv-options.html");
    mail.setFragment("mail");
    EXPECT_EQ(desktop.Urls, QList<QUrl>({QUrl::fromLocalFile(help + "qv-starter.html"),
                                         QUrl::fromLocalFile(help + "qve-help.html"), mail}));
    EXPECT_TRUE(boxes.Shown().isEmpty());

    ShowHelp("no-such-topic.html");
    ShowHelp("no-such-topic.html#mail");
    // A missing page must not reach the desktop, with or without a place: the count stays at 3 and
    // both calls show the same text.
    EXPECT_EQ(desktop.Urls.size(), 3);
    EXPECT_EQ(boxes.Texts(), QStringList(2, "Help is not available on this system!"));
    InitProgramPaths();
}

// Every help topic that the programs' code opens has its page, and every place named in a topic its anchor,
// in the build tree's help folder, which a program anywhere in the build tree finds.
TEST(QvIntegrationGui, EveryHelpTopicOfTheProgramsHasItsPage)
{
    // Finds quoted lower-case page names with an optional place, such as "qv-options.html#mail". A
    // topic put together at run time would not be found.
    const QRegularExpression topicPattern(QStringLiteral(R"re("([a-z0-9-]+\.html)(?:#([a-z0-9-]+))?")re"));
    // A set, so a topic opened from several places counts once and the number of URLs can be
    // compared with it below.
    QSet<QString> topics;
    const QDir source(QStringLiteral(QV_SOURCE_DIR));
    for (const QString& folder : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The tests name pages that do not exist, such as "no-such-topic.html", and must not be
        // searched.
        if (folder == "tests" || !source.exists(folder + "/CMakeLists.txt"))
            continue;
        QDirIterator files(source.filePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            // captured(0) still has its quotation marks; mid(1) and chopped(1) take them off and
            // keep the place.
            for (const QRegularExpressionMatch& match : topicPattern.globalMatch(text))
                topics.insert(match.captured(0).mid(1).chopped(1));
        }
    }
    // Without these known topics, a search that found nothing would let the loop below pass with
    // nothing checked.
    ASSERT_TRUE(topics.contains("qv-mailbu.html") && topics.contains("qv-starter.html") &&
                topics.contains("qv-device.html") && topics.contains("qv-options.html#mail"))
        << topics.values().join(u' ').toStdString();

    QTemporaryDir dir;
    InitProgramPaths(dir.filePath("bin/QvMail"));
    const QString help = QFileInfo(GetHelpFileName()).path();
    EXPECT_TRUE(QFileInfo(GetHelpFileName()).isFile()) << help.toStdString();
    TUrlRecorder desktop;
    MessageBoxScript boxes;
    for (const QString& topic : topics) {
        ShowHelp(topic);
        const QString page = help + u'/' + topic.section(u'#', 0, 0);
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        // "qv-options.html#mail" splits into the page and "mail"; a topic without "#" gives an
        // empty anchor, and the page's existence is then enough.
        const QString anchor = topic.section(u'#', 1);
        if (!anchor.isEmpty()) {
            // The page has to write the anchor exactly as id="mail", with double quotes.
            EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains("id=\"" + anchor + u'"')) << topic.toStdString();
        }
    }
    EXPECT_EQ(desktop.Urls.size(), topics.size());
    EXPECT_TRUE(boxes.Shown().isEmpty()) << boxes.Texts().join(u' ').toStdString();
    InitProgramPaths();
}

TEST(QvIntegrationGui, ToggleVolumePathBothWays)
{
    TFakeMountTable mounts;
    mounts.Add("/", "ext4", QString(), "/dev/sda2");
    // Add returns a reference to the new mount, so its further fields can be set here.
    mounts.Add("/qvtest/media/usb", "vfat", "QVTESTBACKUP", "/dev/sdb1").Removable = true;
    mounts.Add("/qvtest/nfs", "nfs4", "SHARE", "server:/export");
    mounts.Add("/qvtest/odd", "ext4", "Disk:1", "/dev/sdc1");

    // The one scripted answer is for the question about the absent medium; the error boxes come
    // after it.
    MessageBoxScript boxes({mrCancel});
    // A path inside the mount keeps its trailing slash, and the mount point itself becomes
    // ":QVTESTBACKUP:/". On the way back the label is found whatever its case.
    EXPECT_EQ(ToggleVolumePath("/qvtest/media/usb/daily/"), ":QVTESTBACKUP:/daily/");
    EXPECT_EQ(ToggleVolumePath("/qvtest/media/usb"), ":QVTESTBACKUP:/");
    EXPECT_EQ(ToggleVolumePath(":qvtestbackup:/daily/"), "/qvtest/media/usb/daily/");
    EXPECT_TRUE(boxes.Shown().isEmpty());

    // The medium is not there and the user cancels: nothing to put into the field.
    EXPECT_EQ(ToggleVolumePath(":ABSENT:/daily"), "");
    // The texts and types below are read from index 1 on, past this box, so it has to be exactly
    // one.
    ASSERT_EQ(boxes.Shown().size(), 1);

    // A network file system, a file system without a label and a label the syntax cannot hold.
    EXPECT_EQ(ToggleVolumePath("/qvtest/nfs/backup"), "");
    // No closer mount holds /home/user, so it belongs to "/", which has no label; the message
    // therefore names "/". In the next path the label "Disk:1" contains the colon that ends a name
    // in ":NAME:/".
    EXPECT_EQ(ToggleVolumePath("/home/user"), "");
    EXPECT_EQ(ToggleVolumePath("/qvtest/odd/x"), "");
    EXPECT_EQ(boxes.Texts().mid(1),
              QStringList({"No volume name available for /qvtest/nfs", "No volume name available for /",
                           "No volume name available for /qvtest/odd"}));
    EXPECT_EQ(boxes.Shown()[1].DlgType, mdtError);
}

TEST(QvIntegrationGui, SetShowHintsReachesEveryDepth)
{
    QWidget form;
    // The panel puts one label a level deeper than the other, so handling direct children alone
    // would not be enough.
    auto* panel = new QWidget(&form);
    auto* top = new TTipLabel(QStringLiteral("top"), &form);
    auto* deep = new TTipLabel(QStringLiteral("deep"), panel);
    top->setToolTip(QStringLiteral("tip"));
    deep->setToolTip(QStringLiteral("tip"));

    // Switched off twice on purpose: a single switching on has to undo both calls.
    SetShowHints(&form, false);
    SetShowHints(&form, false);
    AskForTip(top);
    AskForTip(deep);
    EXPECT_EQ(top->Tips, 0);
    EXPECT_EQ(deep->Tips, 0);

    SetShowHints(&form, true);
    AskForTip(top);
    AskForTip(deep);
    EXPECT_EQ(top->Tips, 1);
    EXPECT_EQ(deep->Tips, 1);
}

TEST(QvIntegrationGui, AddTextToHistoryComboAddsTheOwnText)
{
    QComboBox combo;
    combo.setEditable(true);
    AddToHistoryCombo(&combo, QStringLiteral("/backup/a"));
    // setEditText changes the edit field and not the list, so "/backup/b" becomes an item through
    // the next call alone, ahead of the older one.
    combo.setEditText(QStringLiteral("/backup/b"));
    AddTextToHistoryCombo(&combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("/backup/b"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("/backup/a"));
}

#include "QvIntegrationTest.moc"
