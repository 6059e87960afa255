#pragma once

// The folder picker: a folder tree with four places to start from (desktop, documents, the whole computer and
// the network places), an optional pane with the files of the chosen folder, a history of recent folders,
// the free space of the folder's file system, and creating and deleting folders.
//
// The tree shows the file system from "/"; the user's home and every mounted file system lie below it.
// "Computer" is that whole tree, "Network" the folder where the desktop mounts network places
// ($XDG_RUNTIME_DIR/gvfs) or the mount point of the network file system being shown. Zip archives are always
// files here: the file-system model cannot open them as folders, so ZipAsFiles changes nothing.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;
class QWidget;

// The places the tree can start from.
enum TDirRoot { drDesktop, drDocuments, drComputer, drNetwork };

// The most folders the history keeps.
constexpr int MaxDirHistory = 15;

// Where the tree goes for a folder: its root and the folder to select (empty: none).
struct TDirTarget
{
    TDirRoot Root = drDesktop;
    QString Path;
};

// The target for Dir, with DefaultDir standing in for an empty Dir: nothing at all gives the desktop with no
// folder selected; a folder that does not exist gives the documents folder (else the current folder) under
// the computer; a folder on a network file system or in the network places gives the network root.
TDirTarget ChooseDirTarget(const QString& Dir, const QString& DefaultDir);

// The folder a root shows for Path: the desktop and documents folders, "/" for the computer, and for the
// network the network places when Path lies there, else the mount point of Path's file system.
QString DirRootPath(TDirRoot Root, const QString& Path);

// "<available> free of <total>" for the file system that holds the folder Dir; empty when Dir is no folder or
// the sizes cannot be read.
QString FreeSpaceText(const QString& Dir);

// Puts Dir at the top of History (newest first, at most MaxDirHistory entries). A folder already there moves
// to the top; paths are compared with regard to case, as the file system does. An empty Dir is ignored.
void AddDirHistory(QStringList& History, const QString& Dir);

// True for the folders that are never deleted from the picker: "/", the home folder and the mount point of
// any mounted file system.
bool IsProtectedFolder(const QString& Dir);

// The widths of the file pane's four columns in widths of the letter "X", for a list ListWidth such widths
// wide: the name takes what the other three (12, 15, 17) leave, but never less than 12.
QList<int> ShellListColumnWidths(int ListWidth);

class TShellDirDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShellDirDialog(QWidget* Parent = nullptr);
    ~TShellDirDialog() override;

    // Shows the dialog modally; see Setup for the arguments. On OK, Dir is the chosen folder with a trailing
    // delimiter and the result is true.
    bool Execute(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString& HomeDir,
                 QString& Dir);
    // Everything Execute does before the dialog is shown. Hidden: hidden folders and files are listed.
    // FileView: "Show files" is offered. HomeDir: the default folder (Home button, start when Dir is empty).
    void Setup(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString& HomeDir,
               const QString& Dir);
    // The chosen folder after the dialog was closed with OK, with a trailing delimiter; empty stays empty.
    QString Collect() const;

    // Reads the history, position, pane widths and "Show files" from the section of IniName, when the file
    // exists and Section is not empty; they are written back there whenever the dialog closes.
    void LoadFromIni(const QString& IniName, const QString& Section);
    void ResetPosition();

    QStringList History() const { return DirList; }
    void SetHistory(const QStringList& History);
    TDirRoot Root() const { return FRoot; }
    // The folder selected in the tree; empty without one.
    QString TreePath() const;
    // The folder the file pane lists; empty while it lists nothing.
    QString ListPath() const;

    // The actions behind the buttons and the menu, without their questions.
    void GoToDir(const QString& Dir);
    // Selects the folder Path in the tree (under the computer when the present root does not hold it).
    void SelectPath(const QString& Path);
    void SetRoot(TDirRoot Root, const QString& Path = QString());
    void OneFolderUp();
    void GoHome();
    // Creates Name below the tree's folder and goes there; false after the error box.
    bool CreateFolder(const QString& Name);
    // Deletes Path (the tree's folder when the question was asked) for good or to the trash, with the boxes
    // that tell how it went; false on failure.
    bool DeleteFolder(const QString& Path, bool Recycle);
    void ShowFilePane(bool Show);
    void RefreshNode();

    void done(int Result) override;

    QWidget* PanelLeft;
    QWidget* panRoot;
    QToolButton* spbDesktop;
    QToolButton* spbMyFiles;
    QToolButton* spbComputer;
    QToolButton* spbNetwork;
    QTreeView* ShellTreeView;
    QWidget* Panel1;
    QCheckBox* cbxFiles;
    QToolButton* spbHome;
    QToolButton* spbUp;
    QToolButton* spbNew;
    QComboBox* cbxSelectedDir;
    QLabel* laVolHint;
    QPushButton* btbOK;
    QPushButton* btbCancel;
    QSplitter* Splitter;
    QWidget* PanelRight;
    QTreeView* ShellListView;
    QMenu* PopupMenu;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    bool HandleKey(QKeyEvent* Event);
    void TreeSelectionChanged();
    void ComboTextEdited(const QString& Text);
    void UpdateCombo();
    void UpdateFreeSpace();
    void UpdateOkButton();
    void MakeSelectionVisible();
    void OkClicked();
    void AskNewFolder();
    void AskDeleteFolder();
    void SetFilters(bool Hidden);
    void SizeListColumns();
    void SaveToIni();

    QFileSystemModel* FTreeModel;
    QFileSystemModel* FListModel;
    QString FDefaultDir;
    QString FIniName;
    QString FIniSection;
    QStringList DirList;
    TDirRoot FRoot = drComputer;
    int FDirWidth;
    int FFileWidth;
    // Set while the user types in the combo box, whose text the tree then leaves alone.
    bool FTyping = false;
};

// The settings file and section the dialog of SelectDirectory uses.
void SetDirDialogIni(const QString& IniName, const QString& Section);

// Shows a folder picker of its own and frees it afterwards; the result is that of TShellDirDialog::Execute.
// The history lasts from one call to the next while the program runs (and in the settings file when
// SetDirDialogIni named one).
bool SelectDirectory(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString& HomeDir,
                     QString& Dir);
bool SelectDirectory(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir, QString& Dir);
