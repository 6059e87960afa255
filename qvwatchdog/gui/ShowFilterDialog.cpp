/*
 * Turns a task's filter rules into readable texts and lists and shows them in a modal dialog.
 * FilterView does the wording without touching a widget, using FilterLines to break filter texts
 * into entries. Setup copies that result and the task's own folder and file-type lists into the
 * widgets, and Execute then runs the dialog. Setup also measures the widest file type, which the
 * event filter needs whenever the file-type list is resized.
 */
#include "qvwatchdog/gui/ShowFilterDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace QvWatchdog {

namespace {

// A target rather than a promise: long file types make the columns wider and so reduce their
// number.
constexpr int ExtColumns = 5;

QLabel* ListLabel(QListWidget* Buddy, QWidget* Parent)
{
    auto* label = new QLabel(Parent);
    label->setBuddy(Buddy);
    return label;
}

} // namespace

// Splitting drops parts that are empty, and the test after trimming drops those that held only
// blanks. With ';' as separator, "*.tmp; ;My Documents " gives "*.tmp" and "My Documents".
QStringList FilterLines(const QString& Filter, QChar Separator)
{
    QStringList lines;
    for (const QString& part : Filter.split(Separator, Qt::SkipEmptyParts)) {
        const QString line = part.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// The include flags choose only the wording above the lists; the entries themselves are the same
// either way. The file filter always yields at least its heading entry, while the folder filter
// may yield none.
TFilterView FilterView(const TMonFilter& Filter)
{
    TFilterView view;
    if (Filter.IncludeSubDirs) {
        view.SubDirsText = Tr("included in this list");
        view.DirFilterText = Tr("matching these filter conditions");
    } else {
        view.SubDirsText = Tr("not included in this list");
        view.DirFilterText = Tr("not matching these filter conditions");
    }
    // A folder filter that is off selects nothing, whatever its text.
    if (Filter.SubDirFilter.Mode() != fmOff)
        view.DirFilter = FilterLines(Filter.SubDirFilter.Filter(), Filter.SubDirFilter.Separator());
    view.FileExtText = Filter.IncludeExts ? Tr("matching these file types") : Tr("not matching these file types");
    view.Regular = Filter.FileFilter.Regular();

    const TTextFilter& files = Filter.FileFilter;
    switch (files.Mode()) {
    case fmInclude:
        view.FileFilter << SafeFormat(Tr("only %s"), ":");
        break;
    case fmExclude:
        view.FileFilter << SafeFormat(Tr("all except %s"), ":");
        break;
    case fmOff:
        view.FileFilter << Tr("All files");
        // Returning here keeps a leftover filter text out of the view, since a file filter that is
        // off excludes nothing.
        return view;
    }
    view.FileFilter << FilterLines(files.Filter(), files.Separator());
    return view;
}

TShowFilterDialog::TShowFilterDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Tr("Selection for subdirectories and files"));

    gbSubDirs = new QGroupBox(Tr("Monitor all subdirectories"), this);
    lbSubDirs = new QListWidget(gbSubDirs);
    laSubDirs = ListLabel(lbSubDirs, gbSubDirs);
    lbDirFilt = new QListWidget(gbSubDirs);
    laDirFilt = ListLabel(lbDirFilt, gbSubDirs);
    auto* dirs = new QGridLayout(gbSubDirs);
    dirs->addWidget(laSubDirs, 0, 0);
    dirs->addWidget(lbSubDirs, 1, 0);
    dirs->addWidget(laDirFilt, 0, 1);
    dirs->addWidget(lbDirFilt, 1, 1);

    gbFiles = new QGroupBox(Tr("Monitor all files"), this);
    lbFileFilt = new QListWidget(gbFiles);
    laFileFilt = ListLabel(lbFileFilt, gbFiles);
    laFileFilt->setText(Tr("matching these filter conditions"));
    lbFileExt = new QListWidget(gbFiles);
    lbFileExt->setFlow(QListView::TopToBottom);
    lbFileExt->setWrapping(true);
    lbFileExt->setResizeMode(QListView::Adjust);
    // The viewport is watched rather than the list, because its width is what remains for the
    // columns after frame and scroll bar.
    lbFileExt->viewport()->installEventFilter(this);
    laFileExt = ListLabel(lbFileExt, gbFiles);
    laRegular = new QLabel(Tr("Use filter as regular expression"), gbFiles);
    auto* files = new QGridLayout(gbFiles);
    files->addWidget(laFileFilt, 0, 0);
    files->addWidget(lbFileFilt, 1, 0);
    files->addWidget(laFileExt, 0, 1);
    files->addWidget(lbFileExt, 1, 1);
    files->addWidget(laRegular, 2, 0, 1, 2);
    // The file types get the room for their columns.
    files->setColumnStretch(0, 1);
    files->setColumnStretch(1, 2);

    btClose = new QPushButton(Tr("Close"), this);
    btClose->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbSubDirs);
    layout->addWidget(gbFiles);
    layout->addLayout(buttons);

    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Every list is cleared before it is filled, so the dialog can be set up again for another task
// without keeping old entries.
void TShowFilterDialog::Setup(const TMonFilter& Filter)
{
    const TFilterView view = FilterView(Filter);
    laSubDirs->setText(view.SubDirsText);
    lbSubDirs->clear();
    lbSubDirs->addItems(Filter.SubDirList.Items());
    laDirFilt->setText(view.DirFilterText);
    lbDirFilt->clear();
    lbDirFilt->addItems(view.DirFilter);
    laFileExt->setText(view.FileExtText);
    lbFileExt->clear();
    lbFileExt->addItems(Filter.ExtList.Items());
    // Starts again from 1 so that a long file type from an earlier filter does not widen the
    // columns; with no file types it stays 1 and the fifth of the width decides. The 12 added to
    // each text leaves space between columns.
    FExtWidth = 1;
    for (const QString& ext : Filter.ExtList.Items())
        FExtWidth = std::max(FExtWidth, lbFileExt->fontMetrics().horizontalAdvance(ext) + 12);
    lbFileFilt->clear();
    lbFileFilt->addItems(view.FileFilter);
    laRegular->setVisible(view.Regular);

    adjustSize();
    // Centres the dialog on the primary screen's available area, which needs the size adjustSize
    // has just set. Without a screen the position is left as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TShowFilterDialog::Execute(const TMonFilter& Filter)
{
    Setup(Filter);
    exec();
}

bool TShowFilterDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // The file types fill five columns of the list's width, top to bottom.
    if (Watched == lbFileExt->viewport() && Event->type() == QEvent::Resize) {
        // A viewport 600 wide gives cells of 120 and thus five columns. If the longest file type
        // needs 140, the cells become 140 wide and only four columns fit.
        lbFileExt->setGridSize(QSize(std::max(lbFileExt->viewport()->width() / ExtColumns, FExtWidth),
                                     lbFileExt->fontMetrics().height() + 4));
    }
    // The event is passed on in any case, so the list still does its own layout after the grid has
    // changed.
    return QDialog::eventFilter(Watched, Event);
}

} // namespace QvWatchdog
