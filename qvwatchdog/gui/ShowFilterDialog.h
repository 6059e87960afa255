#pragma once

// The read-only view of what a monitored folder's task selects: its sub-folder list and folder filter, its
// file-type list and file filter.

#include "qvwatchdog/MonTask.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace QvWatchdog {

// The masks or alternatives of a filter text, one per entry, split at Separator; blanks belong to the mask
// ("My Documents" stays one entry), empty entries are dropped.
QStringList FilterLines(const QString& Filter, QChar Separator);

// The texts the view shows for a task's filter.
struct TFilterView
{
    QString SubDirsText;    // above the sub-folder list
    QString DirFilterText;  // above the folder filter
    QString FileExtText;    // above the file-type list
    QStringList DirFilter;  // the folder filter's masks; none when the folder filter is off
    QStringList FileFilter; // "only :" or "all except :" and then the masks, or just "All files"
    bool Regular = false;   // the file filter is a regular expression
};
TFilterView FilterView(const TMonFilter& Filter);

class TShowFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShowFilterDialog(QWidget* Parent = nullptr);

    // Shows the rules of Filter modally.
    void Execute(const TMonFilter& Filter);
    // Everything Execute does before the dialog is shown.
    void Setup(const TMonFilter& Filter);

    QGroupBox* gbSubDirs;
    QLabel* laSubDirs;
    QListWidget* lbSubDirs;
    QLabel* laDirFilt;
    QListWidget* lbDirFilt;
    QGroupBox* gbFiles;
    QLabel* laFileFilt;
    QListWidget* lbFileFilt;
    QLabel* laFileExt;
    QListWidget* lbFileExt; // in five columns
    QLabel* laRegular;
    QPushButton* btClose;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int FExtWidth = 1; // the width the longest file type needs
};

} // namespace QvWatchdog
