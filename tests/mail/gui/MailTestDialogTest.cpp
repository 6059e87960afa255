#include "mail/gui/MailTestDialog.h"

#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/TestFiles.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MailTestDialogTest, LongMultiLineTextWidensAndHeightensTheDialog)
{
    TMailTestDialog shortDialog;
    shortDialog.Setup("Sent.", QString(), mtInformation);
    TMailTestDialog longDialog;
    const QString longText = "Mail notifications were sent to:\r\n" + QString(120, 'x') + "\r\nb@example.org\r\nc@d";
    longDialog.Setup(longText, QString(), mtInformation);

    EXPECT_GT(longDialog.width(), shortDialog.width());
    EXPECT_GT(longDialog.height(), shortDialog.height());
    // The text fits into the dialog and the log group and OK lie below it, inside the dialog.
    EXPECT_LE(longDialog.stInfo->geometry().right(), longDialog.width());
    EXPECT_GE(longDialog.gbLog->y(), longDialog.stInfo->geometry().bottom());
    EXPECT_GE(longDialog.OKBtn->y(), longDialog.gbLog->geometry().bottom());
    EXPECT_LE(longDialog.OKBtn->geometry().bottom(), longDialog.height());
    EXPECT_EQ(longDialog.stInfo->text(), longText);
}

TEST(MailTestDialogTest, IconFollowsTheKindAndIsHiddenForCustom)
{
    TMailTestDialog dialog;
    dialog.Setup("Error", QString(), mtError);
    EXPECT_FALSE(dialog.imgIcon->isHidden());
    EXPECT_FALSE(dialog.imgIcon->pixmap().isNull());
    // The text starts 10 pixels right of the icon.
    EXPECT_EQ(dialog.stInfo->x(), dialog.imgIcon->geometry().right() + 1 + 10);

    dialog.Setup("Plain", QString(), mtCustom);
    EXPECT_TRUE(dialog.imgIcon->isHidden());
}

TEST(MailTestDialogTest, DeleteAsksForAnExistingLogAndDeletesOnlyOnYes)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("QvSmtp.log");
    WriteBytes(log, "220 ready\r\n");
    TMailTestDialog dialog;
    dialog.Setup("Sent.", log, mtInformation);
    EXPECT_TRUE(dialog.btnShow->isEnabled() && dialog.btnDelete->isEnabled());

    {
        MessageBoxScript script({mrNo});
        dialog.DeleteLog();
        ASSERT_EQ(script.Texts(), QStringList{"Delete log file \"" + log + "\"?"});
        EXPECT_TRUE(QFile::exists(log));
    }
    {
        MessageBoxScript script({mrYes});
        dialog.DeleteLog();
        EXPECT_EQ(script.Shown().size(), 1);
        EXPECT_FALSE(QFile::exists(log));
        // A deleted log can be neither shown nor deleted again.
        EXPECT_FALSE(dialog.btnShow->isEnabled());
        EXPECT_FALSE(dialog.btnDelete->isEnabled());
    }
    {
        // A missing log: nothing is asked.
        MessageBoxScript script;
        dialog.DeleteLog();
        EXPECT_TRUE(script.Shown().isEmpty());
    }
}

// A delivery that never reached a server (an unknown host) wrote no log: there is none to show or delete.
TEST(MailTestDialogTest, WithoutALogItsButtonsAreOff)
{
    QTemporaryDir dir;
    for (const QString& log : {dir.filePath("QvSmtp.log"), QString()}) {
        TMailTestDialog dialog;
        dialog.Setup("Error during mail delivery (SMTP: nohost.invalid:25)", log, mtError);
        EXPECT_FALSE(dialog.btnShow->isEnabled()) << log.toStdString();
        EXPECT_FALSE(dialog.btnDelete->isEnabled()) << log.toStdString();
        if (const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !shots.isEmpty())
            dialog.grab().save(shots + "/MailTestDialog-nolog.png");
    }
}
