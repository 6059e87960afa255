#pragma once

// A window that lists the files and folders of one folder with their details. Sub-folders open on a
// double-click and "One directory up" goes back, but never above the folder the window was opened with.

#include <QDialog>
#include <QList>
#include <QString>

class QFileSystemModel;
class QLabel;
class QModelIndex;
class QPushButton;
class QToolButton;
class QTreeView;
class QWidget;

// The widths of the list's four columns in widths of the letter "X" for a window whose client area is
// ClientWidth pixels wide: the name column grows by 75 for every 475 pixels (32 at 475), never below 1;
// size, type and date keep 12, 13 and 18.
QList<int> ShowFilesColumnWidths(int ClientWidth);

class TShowFilesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShowFilesDialog(QWidget* Parent = nullptr);

    // Shows the folder Dir modally with the caption ATitle (empty: "Show files").
    void Show(const QString& ATitle, const QString& Dir);
    // Everything Show does before the window is shown. A Dir that is not an existing folder gives the error
    // box and false: the window is then not to be shown.
    bool Setup(const QString& ATitle, const QString& Dir);

    // The folder the list shows.
    QString CurrentDir() const { return FCurrentDir; }
    // Opens the folder at Index of the list (what a double-click does); anything else is ignored.
    void OpenItem(const QModelIndex& Index);
    void DirUp();

    QLabel* pnTop;
    QTreeView* lvFiles;
    QWidget* pnBottom;
    QToolButton* btnDirUp;
    QPushButton* OKBtn;
    // The starting folder with a trailing delimiter.
    QString RootName;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void SetFolder(const QString& Dir);
    void SizeColumns();

    QFileSystemModel* FModel;
    QString FCurrentDir;
};

// Shows the folder Dir in a window of its own and frees it afterwards.
void ShowFiles(const QString& ATitle, const QString& Dir);
