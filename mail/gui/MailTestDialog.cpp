/*
 * Reports the outcome of a mail test in a fixed-size modal box and lets the user view or delete
 * the log file. The constructor creates the widgets and their connections once; Setup then
 * supplies text, icon, geometry and log name, so it has to run before the dialog is shown. The log
 * name in lfn links the two halves: both button handlers work on it, and the buttons are enabled
 * by looking at the disk, not by remembering what was deleted.
 */
#include "mail/gui/MailTestDialog.h"

#include "dialogs/SelectDialog.h"
#include "dialogs/ShowMemo.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <cmath>

namespace {

// The design in 96-dpi pixels.
constexpr int IconLeft = 10;
constexpr int IconSize = 32;
constexpr int TextTop = 10;
constexpr int TextGap = 10;
constexpr int GroupHeight = 55;
constexpr int ButtonWidth = 90;
constexpr int ButtonHeight = 25;
// The width that keeps the log group's buttons and OK visible for a short text.
constexpr int MinClientWidth = 260;

} // namespace

TMailTestDialog::TMailTestDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(Tr("Mail delivery status"));

    imgIcon = new QLabel(this);
    imgIcon->setGeometry(IconLeft, TextTop, IconSize, IconSize);

    stInfo = new QLabel(this);
    // Keeps characters such as "<" in the message literal; the label would otherwise detect rich
    // text by itself.
    stInfo->setTextFormat(Qt::PlainText);
    stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);

    gbLog = new QGroupBox(Tr("SMTP communication log"), this);
    btnShow = new QPushButton(Tr("Show"), gbLog);
    // Positions are relative to the group box. The second button ends at 200, inside the 240
    // pixels the group has at the minimum width.
    btnShow->setGeometry(10, 20, ButtonWidth, ButtonHeight);
    btnDelete = new QPushButton(Tr("Delete"), gbLog);
    btnDelete->setGeometry(20 + ButtonWidth, 20, ButtonWidth, ButtonHeight);

    OKBtn = new QPushButton(Tr("OK"), this);
    OKBtn->setDefault(true);

    connect(btnShow, &QPushButton::clicked, this, &TMailTestDialog::ShowLog);
    connect(btnDelete, &QPushButton::clicked, this, &TMailTestDialog::DeleteLog);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Static texts are reachable with the keyboard for screen readers.
    SetStaticTabStops(this, true);
}

void TMailTestDialog::Setup(const QString& ACaption, const QString& ALogFile, TMsgDlgType DlgType)
{
    if (DlgType == mtCustom)
        imgIcon->hide();
    else {
        imgIcon->setPixmap(style()->standardIcon(MsgDlgTypePixmap(DlgType)).pixmap(IconSize, IconSize));
        imgIcon->show();
    }

    // The text starts at 10 + 32 + 10 = 52 even when the icon is hidden.
    const int textLeft = IconLeft + IconSize + TextGap;
    const QSize textSize = GetTextSize(ACaption, stInfo->font());
    stInfo->setText(ACaption);
    stInfo->setGeometry(textLeft, TextTop, static_cast<int>(std::ceil(1.1 * textSize.width())), textSize.height());

    // The label gets a tenth more than the measured width. A text 205 wide gives 226 and a dialog
    // of 226 + 52 + 20 = 298; one 105 wide gives 188 and is raised to 260.
    const int width = qMax(static_cast<int>(std::ceil(1.1 * textSize.width())) + textLeft + 20, MinClientWidth);
    // For a text 40 high this is 150: the group spans 60 to 115, OK spans 120 to 145, and the
    // final height of 155 leaves 10 below it.
    const int height = 3 * TextTop + textSize.height() + GroupHeight + ButtonHeight;
    gbLog->setGeometry(IconLeft, 2 * TextTop + textSize.height(), width - 2 * IconLeft, GroupHeight);
    OKBtn->setGeometry((width - ButtonWidth) / 2, height - ButtonHeight - TextTop / 2, ButtonWidth, ButtonHeight);
    setFixedSize(width, height + TextTop / 2);
    PlaceFormAt(this, QPoint(-1, -1));

    lfn = ALogFile;
    UpdateLogButtons();
}

void TMailTestDialog::UpdateLogButtons()
{
    // A delivery that never reached a server (unknown host, refused connection) has no log to show.
    const bool hasLog = !lfn.isEmpty() && QFileInfo(lfn).isFile();
    btnShow->setEnabled(hasLog);
    btnDelete->setEnabled(hasLog);
}

bool TMailTestDialog::Execute(const QString& ACaption, const QString& ALogFile, TMsgDlgType DlgType)
{
    Setup(ACaption, ALogFile, DlgType);
    // The result is dropped, so leaving with Esc counts the same as OK.
    exec();
    return true;
}

void TMailTestDialog::ShowLog()
{
    ShowTextFile(windowTitle(), lfn, QPoint(-1, -1), stModal, TShowDlgButtons(sbPrint | sbSearch),
                 QvGlobals().Settings.PrinterSettings, true);
}

void TMailTestDialog::DeleteLog()
{
    if (!QFileInfo::exists(lfn))
        return;
    if (ConfirmDialogAt(TopRightPos(btnDelete), SafeFormat(Tr("Delete log file \"%s\"?"), lfn)))
        QFile::remove(lfn);
    // Looks at the disk again, so the buttons stay enabled when the user declined or the removal
    // failed.
    UpdateLogButtons();
}

bool ShowMailStatus(const QString& ACaption, const QString& ALogFile, TMsgDlgType DlgType)
{
    TMailTestDialog dialog;
    return dialog.Execute(ACaption, ALogFile, DlgType);
}
