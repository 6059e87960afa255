/*
 * Lists one folder in a read-only file-system tree and lets the user move down into sub-folders
 * and back up to the starting folder. Setup checks the folder and fixes the start in RootName,
 * then SetFolder shows it; double-clicks and the up button later lead back to SetFolder.
 * FCurrentDir holds the present position and is compared with RootName to decide whether going up
 * is possible. Setup has to succeed before the window is shown, which Show takes care of.
 */
#include "dialogs/ShowFilesDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The design in 96-dpi pixels, which are logical pixels here.
constexpr int DesignWidth = 475;
constexpr int DesignHeight = 280;
constexpr int TopPanelHeight = 26;
constexpr int BottomPanelHeight = 41;

} // namespace

// The name column is zero wide at about 272 pixels and grows by 3/19 of a unit per pixel: 475
// gives (1425 - 817) / 19 = 32, 600 gives 983 / 19, rounded to 52. Narrower windows would give a
// negative width, which the minimum of 1 catches.
QList<int> ShowFilesColumnWidths(int ClientWidth)
{
    // (ClientWidth - 272 1/3) * 75 / 475, rounded half to even.
    const int name = static_cast<int>(std::nearbyint((3.0 * ClientWidth - 817.0) / 19.0));
    return {qMax(name, 1), 12, 13, 18};
}

TShowFilesDialog::TShowFilesDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrD("Dialog"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnTop = new QLabel(this);
    pnTop->setFixedHeight(TopPanelHeight);
    pnTop->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnTop->setFrameShape(QFrame::StyledPanel);
    pnTop->setTextFormat(Qt::PlainText);
    layout->addWidget(pnTop);

    FModel = new QFileSystemModel(this);
    FModel->setReadOnly(true);
    // Hidden entries are left out because QDir::Hidden is not set. Without NoDotAndDotDot the list
    // would hold "..", and a double-click on it could lead above the starting folder.
    FModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    lvFiles = new QTreeView(this);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setItemsExpandable(false);
    lvFiles->setSortingEnabled(true);
    lvFiles->sortByColumn(0, Qt::AscendingOrder);
    lvFiles->setModel(FModel);
    layout->addWidget(lvFiles, 1);

    pnBottom = new QWidget(this);
    pnBottom->setFixedHeight(BottomPanelHeight);
    auto* bottom = new QHBoxLayout(pnBottom);
    btnDirUp = new QToolButton(pnBottom);
    btnDirUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    btnDirUp->setToolTip(TrD("One directory up"));
    btnDirUp->setEnabled(false);
    OKBtn = new QPushButton(TrD("Close"), pnBottom);
    OKBtn->setDefault(true);
    bottom->addWidget(btnDirUp);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    layout->addWidget(pnBottom);

    connect(lvFiles, &QTreeView::doubleClicked, this, &TShowFilesDialog::OpenItem);
    connect(btnDirUp, &QToolButton::clicked, this, &TShowFilesDialog::DirUp);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    resize(DesignWidth, DesignHeight);
    PlaceFormAt(this, QPoint(-1, -1), false, dmDesktop);
    // This needs the model set above, since the header has no sections to size before it.
    SizeColumns();
}

bool TShowFilesDialog::Setup(const QString& ATitle, const QString& Dir)
{
    setWindowTitle(ATitle.isEmpty() ? TrD("Show files") : ATitle);
    if (Dir.isEmpty() || !QFileInfo(Dir).isDir()) {
        ErrorDialog(SafeFormat(TrD("Directory not found:\r\n%s!"), Dir));
        return false;
    }
    // The path is made absolute and loses "..", doubled and trailing slashes, so that later
    // comparisons with RootName work on one form of it. Links are not resolved.
    const QString dir = QDir::cleanPath(QFileInfo(Dir).absoluteFilePath());
    // RootName must be set before SetFolder, which compares the new folder with it to enable the
    // up button.
    RootName = AddPathDelimiter(dir);
    SetFolder(dir);
    return true;
}

void TShowFilesDialog::Show(const QString& ATitle, const QString& Dir)
{
    if (Setup(ATitle, Dir))
        exec();
}

// The one place where the position changes: model, list root, caption, tool tip and up button are
// kept in step here.
void TShowFilesDialog::SetFolder(const QString& Dir)
{
    FCurrentDir = Dir;
    FModel->setRootPath(Dir);
    lvFiles->setRootIndex(FModel->index(Dir));
    pnTop->setText(Dir);
    lvFiles->setToolTip(TrD("Directory:") + QLatin1Char(' ') + pnTop->text());
    // The list goes down only through the folders it shows, so its path always leads from the starting folder
    // down, links inside it included: the parent of the path is never above the start.
    btnDirUp->setEnabled(AddPathDelimiter(Dir) != RootName);
}

void TShowFilesDialog::OpenItem(const QModelIndex& Index)
{
    // The index may belong to any column of the row; a file or an invalid index changes nothing.
    if (Index.isValid() && FModel->isDir(Index))
        SetFolder(FModel->filePath(Index));
}

void TShowFilesDialog::DirUp()
{
    // The disabled button already prevents this, but DirUp is public and can be called without it.
    if (AddPathDelimiter(FCurrentDir) == RootName)
        return;
    SetFolder(IsSubPath(RootName, FCurrentDir) ? GetParentDir(FCurrentDir) : RootName);
}

// Turns the widths from letter units into pixels: with an "X" 7 pixels wide, a 475-pixel window
// gives 224, 84, 91 and 126. The unit is at least 1, so a font without a usable width does not
// collapse the columns.
void TShowFilesDialog::SizeColumns()
{
    const int unit = qMax(1, lvFiles->fontMetrics().horizontalAdvance(QLatin1Char('X')));
    const QList<int> widths = ShowFilesColumnWidths(width());
    for (int i = 0; i < widths.size(); ++i)
        lvFiles->header()->resizeSection(i, widths[i] * unit);
}

// Each resize computes the columns anew, so widths the user has dragged last only until then.
void TShowFilesDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    SizeColumns();
}

void TShowFilesDialog::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F11) {
        // For the list this shows the folder path, which SetFolder puts into its tool tip.
        if (const QWidget* focused = focusWidget())
            MessageDialog(focused->toolTip(), mdtCustom);
        return;
    }
    QDialog::keyPressEvent(Event);
}

void ShowFiles(const QString& ATitle, const QString& Dir)
{
    TShowFilesDialog dialog;
    dialog.Show(ATitle, Dir);
}
