/*
 * Runs a modal folder chooser with a folder tree, an optional file list and an editable text field
 * whose text is the result. SetRoot and SelectPath move the tree, and both end in
 * TreeSelectionChanged, which copies the tree's folder into the text field, points the file list
 * at it and renews the free space and the OK button. Typing goes the other way through
 * ComboTextEdited, with FTyping keeping the tree from overwriting the text. The history and the
 * stored settings must be loaded before Setup, because Setup reads the state they leave in the
 * controls. Closing the dialog saves the settings, and SelectDirectory hands the history on to the
 * next dialog through a session object.
 */
#include "dialogs/ShellDirDlg.h"

#include "dialogs/SelectDialog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinShell.h"
#include "foundation/gui/ListUtils.h"
#include "foundation/gui/WinUtils.h"
#include "platform/KnownFolders.h"
#include "platform/MountTable.h"
#include "platform/ShellOperations.h"
#include "platform/WinErrors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A link to a folder counts as a folder, because QFileInfo follows links, and a relative path is
// tested against the current directory.
bool IsDir(const QString& Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

// An absolute path without "." and ".." parts and without a trailing delimiter ("/" stays "/").
QString CleanDir(const QString& Path)
{
    // cleanPath works on the text alone and would leave a relative path relative, so the path is
    // made absolute first. For example "/a/b/../c/" becomes "/a/c". Links are not resolved.
    return QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
}

// The home folder stands in when the special folder is unknown or does not exist, so the tree gets
// a usable root.
QString FolderOrFallback(int CsidlValue)
{
    const QString path = SpecialFolderPath(CsidlValue);
    return IsDir(path) ? path : QDir::homePath();
}

bool IsNetworkDir(const QString& Path)
{
    // An empty places folder must be ruled out before the prefix test. A path outside it still
    // counts as a network path when its drive class says so.
    const QString places = NetworkPlacesFolder();
    return (!places.isEmpty() && IsSubPath(places, Path)) || GetPathDriveClass(Path) == DriveClass::Network;
}

// The cleaned path must equal a mount point exactly, so a folder inside a mounted file system
// gives false.
bool IsMountPoint(const QString& Path)
{
    const QString dir = CleanDir(Path);
    for (const TMountEntry& entry : MountTable::Mounts()) {
        if (entry.MountPoint == dir)
            return true;
    }
    return false;
}

// The design in 96-dpi pixels, which are logical pixels here.
constexpr int RootColumnWidth = 96;
constexpr int BottomPanelHeight = 91;
// The two widths are starting values: FDirWidth and FFileWidth begin with them and then follow the
// stored settings, the splitter and the window size.
constexpr int DesignDirWidth = 420;
constexpr int DesignFileWidth = 390;
constexpr int DesignHeight = 460;

// The entry's index is appended to this prefix, so the newest folder is stored as History0, the
// next one as History1.
const char* const IniKeyHistory = "History";

} // namespace

// ---- Logic without widgets -------------------------------------------------------------------------------------

TDirTarget ChooseDirTarget(const QString& Dir, const QString& DefaultDir)
{
    // DefaultDir replaces an empty Dir only. A Dir that is given but does not exist does not fall
    // back on it.
    const QString d = Dir.isEmpty() ? DefaultDir : Dir;
    // The empty path tells GoToDir that the desktop root itself is the target and no folder below
    // it is to be selected.
    if (d.isEmpty())
        return {drDesktop, QString()};
    // A missing folder leads to the documents folder, or to the current directory if that is
    // missing too. It is shown below the computer root, so the user can move anywhere from there.
    if (!IsDir(d)) {
        QString docs = SpecialFolderPath(Csidl::Personal);
        if (!IsDir(docs))
            docs = QDir::currentPath();
        return {drComputer, CleanDir(docs)};
    }
    const QString path = CleanDir(d);
    return {IsNetworkDir(path) ? drNetwork : drComputer, path};
}

// Gives the folder at which the tree is rooted. Path matters for the network root alone; SetRoot
// handles the computer root itself, without asking here.
QString DirRootPath(TDirRoot Root, const QString& Path)
{
    switch (Root) {
    case drDesktop:
        return FolderOrFallback(Csidl::DesktopDirectory);
    case drDocuments:
        return FolderOrFallback(Csidl::Personal);
    case drNetwork: {
        const QString places = NetworkPlacesFolder();
        // A network path outside the places folder cannot be shown below it, so the drive that
        // holds the path becomes the root, provided it is an existing folder. Otherwise the places
        // folder is used, and "/" if there is none.
        if (!Path.isEmpty() && (places.isEmpty() || !IsSubPath(places, Path))) {
            const QString drive = ExtractFileDrive(Path);
            if (GetPathDriveClass(Path) == DriveClass::Network && IsDir(drive))
                return drive;
        }
        if (!places.isEmpty())
            return places;
        break;
    }
    case drComputer:
        break;
    }
    return QStringLiteral("/");
}

QString FreeSpaceText(const QString& Dir)
{
    if (!IsDir(Dir))
        return QString();
    // The sizes are those of the file system the folder really lies on, behind any link.
    QString path = QFileInfo(Dir).canonicalFilePath();
    // canonicalFilePath gives an empty text when the path cannot be resolved; the cleaned path is
    // then the best one left.
    if (path.isEmpty())
        path = CleanDir(Dir);
    TMountEntry entry;
    TDiskSpace space;
    // The text is built when the mount is found, its space can be read and neither figure is
    // negative. Otherwise the label stays empty rather than showing a wrong size.
    if (!MountTable::MountOf(path, entry) || !MountTable::Space(entry.MountPoint, space) || space.Available < 0 ||
        space.Total < 0)
        return QString();
    return FormatByteSize(space.Available, false, false, QChar()) + TrD(" free of ") +
           FormatByteSize(space.Total, false, false, QChar());
}

void AddDirHistory(QStringList& History, const QString& Dir)
{
    if (Dir.isEmpty())
        return;
    // Removing before prepending moves a known folder to the front instead of listing it twice: a,
    // b, c with c added becomes c, a, b. The texts are compared exactly, so "/a" and "/a/" are two
    // entries.
    History.removeAll(Dir);
    History.prepend(Dir);
    while (History.size() > MaxDirHistory)
        History.removeLast();
}

// True for the root, the home folder and mount points. DeleteFolder relies on this to refuse them,
// so a new kind of folder that must not be deleted belongs here.
bool IsProtectedFolder(const QString& Dir)
{
    const QString dir = CleanDir(Dir);
    return dir == QStringLiteral("/") || dir == CleanDir(QDir::homePath()) || IsMountPoint(dir);
}

QList<int> ShellListColumnWidths(int ListWidth)
{
    // The widths are in characters, for the model's columns name, size, type and date. The last
    // three take 44, and the name gets the rest less 4 spare: 100 characters give 52, 12, 15 and
    // 17. At 60 or less the name stays at its minimum of 12.
    return {qMax(ListWidth - 48, 12), 12, 15, 17};
}

// ---- The dialog -------------------------------------------------------------------------------------------------

TShellDirDialog::TShellDirDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FDirWidth(DesignDirWidth), FFileWidth(DesignFileWidth)
{
    setWindowTitle(TrD("Select directory"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    FTreeModel = new QFileSystemModel(this);
    FTreeModel->setReadOnly(true);
    FTreeModel->setRootPath(QStringLiteral("/"));
    FListModel = new QFileSystemModel(this);
    FListModel->setReadOnly(true);

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, this);
    // Neither pane can be dragged to zero width, so a stored width cannot come from a collapsed
    // pane.
    Splitter->setChildrenCollapsible(false);
    mainLayout->addWidget(Splitter);

    PanelLeft = new QWidget(Splitter);
    auto* leftLayout = new QGridLayout(PanelLeft);
    leftLayout->setContentsMargins(2, 2, 2, 2);

    panRoot = new QWidget(PanelLeft);
    panRoot->setFixedWidth(RootColumnWidth);
    auto* rootLayout = new QVBoxLayout(panRoot);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    // The buttons exclude one another because they are auto-exclusive children of the same parent,
    // panRoot. A button created elsewhere would not join the group.
    auto makeRootButton = [this, rootLayout](const QString& Caption, QStyle::StandardPixmap Glyph) {
        auto* button = new QToolButton(panRoot);
        button->setText(Caption);
        button->setIcon(style()->standardIcon(Glyph));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rootLayout->addWidget(button);
        return button;
    };
    spbDesktop = makeRootButton(TrD("Desktop"), QStyle::SP_DesktopIcon);
    spbMyFiles = makeRootButton(TrD("Documents"), QStyle::SP_DirHomeIcon);
    spbComputer = makeRootButton(TrD("Computer"), QStyle::SP_ComputerIcon);
    spbNetwork = makeRootButton(TrD("Network"), QStyle::SP_DriveNetIcon);
    rootLayout->addStretch();
    spbComputer->setChecked(true);

    ShellTreeView = new QTreeView(PanelLeft);
    ShellTreeView->setModel(FTreeModel);
    // The file system model also has columns for size, type and date; the tree needs the name in
    // column 0 alone.
    for (int column = 1; column < FTreeModel->columnCount(); ++column)
        ShellTreeView->hideColumn(column);
    ShellTreeView->setHeaderHidden(true);
    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellTreeView->setAutoScroll(true);

    Panel1 = new QWidget(PanelLeft);
    Panel1->setFixedHeight(BottomPanelHeight);
    auto* bottom = new QGridLayout(Panel1);
    bottom->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(TrD("Directory:"), Panel1);
    cbxFiles = new QCheckBox(TrD("Show files"), Panel1);
    auto makeToolButton = [this](const QString& Hint, QStyle::StandardPixmap Glyph) {
        auto* button = new QToolButton(Panel1);
        button->setIcon(style()->standardIcon(Glyph));
        button->setToolTip(Hint);
        button->setAutoRaise(true);
        return button;
    };
    spbHome = makeToolButton(TrD("Go to default folder"), QStyle::SP_DirHomeIcon);
    spbUp = makeToolButton(TrD("One folder up"), QStyle::SP_FileDialogToParent);
    spbNew = makeToolButton(TrD("Create new folder"), QStyle::SP_FileDialogNewFolder);
    cbxSelectedDir = new QComboBox(Panel1);
    cbxSelectedDir->setEditable(true);
    // Enter must not add the typed text as an entry: the entries mirror DirList, and UpdateCombo
    // is what fills them.
    cbxSelectedDir->setInsertPolicy(QComboBox::NoInsert);
    cbxSelectedDir->setMaxVisibleItems(MaxDirHistory);
    cbxSelectedDir->setToolTip(TrD("Directory"));
    cbxSelectedDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    laVolHint = new QLabel(Panel1);
    btbOK = new QPushButton(TrD("OK"), Panel1);
    btbOK->setDefault(true);
    btbCancel = new QPushButton(TrD("Cancel"), Panel1);

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(label);
    topRow->addStretch();
    topRow->addWidget(cbxFiles);
    topRow->addWidget(spbHome);
    topRow->addWidget(spbUp);
    topRow->addWidget(spbNew);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(laVolHint, 1);
    buttonRow->addWidget(btbOK);
    buttonRow->addWidget(btbCancel);
    bottom->addLayout(topRow, 0, 0);
    bottom->addWidget(cbxSelectedDir, 1, 0);
    bottom->addLayout(buttonRow, 2, 0);

    leftLayout->addWidget(panRoot, 0, 0);
    leftLayout->addWidget(ShellTreeView, 0, 1);
    leftLayout->addWidget(Panel1, 1, 0, 1, 2);

    PanelRight = new QWidget(Splitter);
    auto* rightLayout = new QVBoxLayout(PanelRight);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    ShellListView = new QTreeView(PanelRight);
    ShellListView->setRootIsDecorated(false);
    ShellListView->setItemsExpandable(false);
    ShellListView->setSortingEnabled(true);
    ShellListView->sortByColumn(0, Qt::AscendingOrder);
    ShellListView->setModel(FListModel);
    rightLayout->addWidget(ShellListView);
    // The pane starts hidden and ShowFilePane reveals it. Its state is asked with isHidden, not
    // isVisible, because a child of a dialog that is not yet shown is not visible even when it is
    // meant to appear.
    PanelRight->hide();

    PopupMenu = new QMenu(this);
    PopupMenu->addAction(TrD("Create folder"), this, &TShellDirDialog::AskNewFolder);
    PopupMenu->addAction(TrD("Delete folder"), this, &TShellDirDialog::AskDeleteFolder);
    PopupMenu->addSeparator();
    PopupMenu->addAction(TrD("Update"), this, &TShellDirDialog::RefreshNode);
    // This action has no handler; choosing it just closes the menu.
    PopupMenu->addAction(TrD("Cancel"));

    connect(spbDesktop, &QToolButton::clicked, this, [this] { SetRoot(drDesktop); });
    connect(spbMyFiles, &QToolButton::clicked, this, [this] { SetRoot(drDocuments); });
    connect(spbComputer, &QToolButton::clicked, this, [this] { SetRoot(drComputer); });
    connect(spbNetwork, &QToolButton::clicked, this, [this] { SetRoot(drNetwork); });
    connect(spbHome, &QToolButton::clicked, this, &TShellDirDialog::GoHome);
    connect(spbUp, &QToolButton::clicked, this, &TShellDirDialog::OneFolderUp);
    connect(spbNew, &QToolButton::clicked, this, &TShellDirDialog::AskNewFolder);
    // The clicked signal comes from the user's click and not from setChecked, so loading the
    // stored check mark does not open the pane. Setup does that later, once it knows whether the
    // caller allows the pane.
    connect(cbxFiles, &QCheckBox::clicked, this, [this](bool Checked) {
        if (cbxFiles->isVisible())
            ShowFilePane(Checked);
    });
    // textEdited is sent for the user's typing but not for setEditText, so the text that the tree
    // writes into the field does not come back here as typing.
    connect(cbxSelectedDir->lineEdit(), &QLineEdit::textEdited, this, &TShellDirDialog::ComboTextEdited);
    connect(cbxSelectedDir, &QComboBox::activated, this,
            [this](int Index) { GoToDir(cbxSelectedDir->itemText(Index)); });
    // This must follow setModel, which gives the view a new selection model; a connection made to
    // an earlier one would be lost.
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TShellDirDialog::TreeSelectionChanged);
    // The model reads folders in the background: the folders beside the selected one and its parents come
    // in after it was made visible and push it down, so each folder on its way that has been read brings it
    // back into view once the tree has placed the new rows.
    connect(FTreeModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Dir) {
        const QModelIndex current = ShellTreeView->currentIndex();
        if (isVisible() && current.isValid() && IsSubPath(Dir, FTreeModel->filePath(current)))
            QTimer::singleShot(0, this, &TShellDirDialog::MakeSelectionVisible);
    });
    connect(ShellTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        const QModelIndex index = ShellTreeView->indexAt(Pos);
        // A right click selects the folder under the pointer first, because the menu's actions
        // work on the selected folder. A click on empty space keeps the selection.
        if (index.isValid())
            ShellTreeView->setCurrentIndex(index);
        RefreshNode();
        PopupMenu->popup(ShellTreeView->viewport()->mapToGlobal(Pos));
    });
    connect(btbOK, &QPushButton::clicked, this, &TShellDirDialog::OkClicked);
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
        // The widths are noted while both panes are laid out, so they can be saved and used again
        // when the file pane is reopened.
        FDirWidth = PanelLeft->width();
        if (!PanelRight->isHidden())
            FFileWidth = PanelRight->width();
        SizeListColumns();
    });

    // The form sees every key first, whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    resize(FDirWidth, DesignHeight);
    PlaceFormAt(this, QPoint(-1, -1), false, dmDesktop);
}

TShellDirDialog::~TShellDirDialog() = default;

void TShellDirDialog::ResetPosition()
{
    move(50, 50);
}

void TShellDirDialog::SetHistory(const QStringList& History)
{
    // A longer list is cut at its end, where the oldest folders are.
    DirList = History.mid(0, MaxDirHistory);
    UpdateCombo();
}

void TShellDirDialog::LoadFromIni(const QString& IniName, const QString& Section)
{
    // The names are kept even when the file does not exist yet, because SaveToIni writes to them
    // when the dialog closes.
    FIniName = IniName;
    FIniSection = Section;
    // Leaving here keeps the history given by SetHistory; from the next step on, the stored
    // history replaces it.
    if (Section.isEmpty() || !QFileInfo::exists(IniName))
        return;
    const auto ini = TUnicodeIniFile::CreateForRead(IniName);
    DirList.clear();
    for (int i = 0; i < MaxDirHistory; ++i) {
        // A gap in the numbering is skipped and a repeated folder is taken once, at its first
        // place.
        const QString dir = ini->ReadString(Section, IniKeyHistory + QString::number(i), QString());
        if (!dir.isEmpty() && !DirList.contains(dir))
            DirList << dir;
    }
    UpdateCombo();
    // Top has the default 0, which stands for "no stored position" and leads to the standard
    // placement below.
    const int top = ini->ReadInteger(Section, QStringLiteral("Top"), 0);
    const int left = ini->ReadInteger(Section, QStringLiteral("Left"), x());
    const int h = ini->ReadInteger(Section, QStringLiteral("Height"), height());
    FDirWidth = ini->ReadInteger(Section, QStringLiteral("DirWidth"), FDirWidth);
    FFileWidth = ini->ReadInteger(Section, QStringLiteral("FileWidth"), FFileWidth);
    cbxFiles->setChecked(ini->ReadBool(Section, QStringLiteral("Fileview"), false));
    Splitter->setSizes({FDirWidth, FFileWidth});
    // The file width counts only if the pane is open. When this runs before Setup the pane is
    // still hidden, so the window gets the tree's width and ShowFilePane widens it afterwards.
    resize(PanelRight->isHidden() ? FDirWidth : FDirWidth + Splitter->handleWidth() + FFileWidth, h);
    if (top == 0)
        PlaceFormAt(this, QPoint(-1, -1), false, dmDesktop);
    else
        move(left, top);
}

void TShellDirDialog::SaveToIni()
{
    if (FIniName.isEmpty() || FIniSection.isEmpty())
        return;
    // The settings are a convenience: a file that cannot be written must not keep the dialog from closing.
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
        // The old values go first, because a shorter history would leave stale entries behind:
        // after going from five folders to three, History3 and History4 would be read again next
        // time.
        ini->EraseSectionValues(FIniSection);
        for (qsizetype i = 0; i < DirList.size(); ++i)
            ini->WriteString(FIniSection, IniKeyHistory + QString::number(i), DirList[i]);
        ini->WriteInteger(FIniSection, QStringLiteral("Top"), y());
        ini->WriteInteger(FIniSection, QStringLiteral("Left"), x());
        ini->WriteInteger(FIniSection, QStringLiteral("Height"), height());
        ini->WriteInteger(FIniSection, QStringLiteral("DirWidth"), FDirWidth);
        ini->WriteInteger(FIniSection, QStringLiteral("FileWidth"), FFileWidth);
        ini->WriteBool(FIniSection, QStringLiteral("Fileview"), cbxFiles->isChecked());
        ini->Save();
    } catch (const std::exception&) {
    }
}

void TShellDirDialog::SetFilters(bool Hidden)
{
    QDir::Filters extra = Hidden ? QDir::Hidden | QDir::System : QDir::Filters();
    // Folders appear in the tree and files in the list, so the two panes do not repeat each other.
    // Hidden and system entries are added to both when asked for.
    FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | extra);
    FListModel->setFilter(QDir::Files | QDir::NoDotAndDotDot | extra);
}

void TShellDirDialog::Setup(const QString& ATitle, bool Hidden, bool FileView, bool /*ZipAsFiles*/,
                            const QString& HomeDir, const QString& Dir)
{
    setWindowTitle(ATitle);
    // The default folder must be set before GoToDir, which falls back on it when Dir is empty.
    FDefaultDir = HomeDir;
    SetFilters(Hidden);
    GoToDir(Dir);
    cbxSelectedDir->setEditText(TreePath());
    spbHome->setVisible(!FDefaultDir.isEmpty());
    spbHome->setToolTip(TrD("Default: ") + FDefaultDir);
    UpdateCombo();
    cbxFiles->setVisible(FileView);
    // The check mark loaded from the settings opens the pane only if the caller allows files to be
    // shown.
    ShowFilePane(FileView && cbxFiles->isChecked());
}

QString TShellDirDialog::Collect() const
{
    // The result is the text of the field, not the tree's selection, and it ends with a path
    // delimiter.
    return AddPathDelimiter(cbxSelectedDir->currentText());
}

bool TShellDirDialog::Execute(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                              const QString& HomeDir, QString& Dir)
{
    Setup(ATitle, Hidden, FileView, ZipAsFiles, HomeDir, Dir);
    // When the dialog is cancelled Dir keeps the caller's value.
    if (exec() != QDialog::Accepted)
        return false;
    Dir = Collect();
    return true;
}

void TShellDirDialog::done(int Result)
{
    // accept and reject both end in done, so saving here covers OK, Cancel and the window's close
    // button. The size and position are thus kept even after a cancel.
    SaveToIni();
    QDialog::done(Result);
}

QString TShellDirDialog::TreePath() const
{
    const QModelIndex current = ShellTreeView->currentIndex();
    // Without a selected folder the tree stands at its root folder (none for the whole computer).
    return FTreeModel->filePath(current.isValid() ? current : ShellTreeView->rootIndex());
}

QString TShellDirDialog::ListPath() const
{
    // An empty text means that the pane is hidden, or that the list stands at no folder.
    return PanelRight->isHidden() ? QString() : FListModel->filePath(ShellListView->rootIndex());
}

void TShellDirDialog::SetRoot(TDirRoot Root, const QString& Path)
{
    FRoot = Root;
    // Root is used as the index, so the order of the buttons must match the values of TDirRoot.
    QToolButton* const buttons[] = {spbDesktop, spbMyFiles, spbComputer, spbNetwork};
    buttons[Root]->setChecked(true);
    // The old selection may lie outside the new root. Without a current folder, TreePath gives the
    // root until SelectPath chooses one.
    ShellTreeView->setCurrentIndex(QModelIndex());
    if (Root == drComputer) {
        FTreeModel->setRootPath(QStringLiteral("/"));
        // An invalid root index shows the model's top level, with "/" itself as a row. TreePath is
        // then empty, which SelectPath and OneFolderUp take as the sign for the whole computer.
        ShellTreeView->setRootIndex(QModelIndex());
    } else {
        const QString folder = DirRootPath(Root, Path);
        FTreeModel->setRootPath(folder);
        ShellTreeView->setRootIndex(FTreeModel->index(folder));
    }
    // The call is explicit because the selection model sends no signal if nothing was selected
    // before, although the root and with it the path have changed.
    TreeSelectionChanged();
}

void TShellDirDialog::SelectPath(const QString& Path)
{
    const QString dir = CleanDir(Path);
    const QString root = FTreeModel->filePath(ShellTreeView->rootIndex());
    // A folder outside the tree's root cannot be selected there. With the root at the documents
    // folder and "/tmp" as target, the tree changes to the whole computer. An empty root means it
    // is there already.
    if (!root.isEmpty() && !IsSubPath(root, dir))
        SetRoot(drComputer);
    const QModelIndex index = FTreeModel->index(dir);
    // The root folder has no row of its own in the tree, so selecting it means clearing the
    // selection; TreePath then gives the root.
    if (index.isValid() && index != ShellTreeView->rootIndex()) {
        ShellTreeView->setCurrentIndex(index);
        ShellTreeView->expand(index);
    } else {
        ShellTreeView->setCurrentIndex(QModelIndex());
    }
    // Needed even when the current index did not change, since the signal stays away in that case.
    TreeSelectionChanged();
}

void TShellDirDialog::MakeSelectionVisible()
{
    const QModelIndex current = ShellTreeView->currentIndex();
    if (current.isValid())
        ShellTreeView->scrollTo(current);
}

void TShellDirDialog::GoToDir(const QString& Dir)
{
    const TDirTarget target = ChooseDirTarget(Dir, FDefaultDir);
    // The path goes along because the network root depends on it. If the folder does not lie below
    // the chosen root, SelectPath changes to the computer root.
    SetRoot(target.Root, target.Path);
    if (!target.Path.isEmpty())
        SelectPath(target.Path);
}

void TShellDirDialog::TreeSelectionChanged()
{
    // While the user types, writing the tree's path would replace the text and move the cursor
    // under their hands.
    if (!FTyping)
        cbxSelectedDir->setEditText(TreePath());
    if (!PanelRight->isHidden()) {
        const QString path = TreePath();
        // setRootPath makes the model read and watch the folder; the view needs its root index set
        // separately to show it.
        FListModel->setRootPath(path);
        ShellListView->setRootIndex(path.isEmpty() ? QModelIndex() : FListModel->index(path));
    }
    // Both calls read the text field, so they have to follow the change of its text.
    UpdateFreeSpace();
    UpdateOkButton();
}

void TShellDirDialog::UpdateFreeSpace()
{
    laVolHint->setText(FreeSpaceText(cbxSelectedDir->currentText()));
}

void TShellDirDialog::UpdateOkButton()
{
    btbOK->setEnabled(IsDir(cbxSelectedDir->currentText()));
}

void TShellDirDialog::ComboTextEdited(const QString& Text)
{
    // A folder is gone to only once the text names one; until then the tree stays and keeps its hands off
    // the text being typed.
    FTyping = true;
    // An empty or unfinished text names no folder and leaves the tree alone. Once it does name
    // one, GoToDir may also change the root and its button.
    if (IsDir(Text))
        GoToDir(Text);
    FTyping = false;
    // Repeated here for text that names no folder, where GoToDir did not run: the free space is
    // cleared and OK is disabled.
    UpdateFreeSpace();
    UpdateOkButton();
}

void TShellDirDialog::UpdateCombo()
{
    // Clearing and refilling the combo box changes its edit text too, so the text is saved and put
    // back.
    const QString text = cbxSelectedDir->currentText();
    cbxSelectedDir->clear();
    cbxSelectedDir->addItems(DirList);
    cbxSelectedDir->setEditText(text);
    SetComboStyle(cbxSelectedDir, DirList.isEmpty() ? TComboStyle::Simple : TComboStyle::DropDown);
}

void TShellDirDialog::OkClicked()
{
    // The history is updated before accept, because accept runs done, which writes DirList to the
    // settings.
    AddDirHistory(DirList, cbxSelectedDir->currentText());
    UpdateCombo();
    accept();
}

void TShellDirDialog::OneFolderUp()
{
    const QModelIndex current = ShellTreeView->currentIndex();
    if (!current.isValid()) {
        // The root folder itself: above it lies the whole computer.
        const QString root = FTreeModel->filePath(ShellTreeView->rootIndex());
        SetRoot(drComputer);
        // An empty root means that the tree already showed the whole computer, and there is
        // nothing above that.
        if (!root.isEmpty())
            SelectPath(GetParentDir(root));
    } else if (FRoot == drDocuments) {
        // The parent is read before SetRoot clears the selection. From the documents root, going
        // up continues in the computer tree: "/home/u/Documents/a" leads to "/home/u/Documents"
        // there.
        const QString parent = GetParentDir(TreePath());
        SetRoot(drComputer);
        SelectPath(parent);
    } else if (current.parent().isValid()) {
        // For a folder directly below the tree's root the parent is the root itself, so SelectPath
        // clears the selection. The next step up then leaves this root. The top row "/" has no
        // parent and stays selected.
        SelectPath(FTreeModel->filePath(current.parent()));
    }
    MakeSelectionVisible();
    ShellTreeView->setFocus();
}

void TShellDirDialog::GoHome()
{
    if (!IsDir(FDefaultDir)) {
        ErrorDialog(SafeFormat(TrD("Directory not found:\r\n%s!"), FDefaultDir));
        // A default folder that is gone is also dropped from the history, and the newest remaining
        // folder is offered in the text field.
        DirList.removeAll(FDefaultDir);
        UpdateCombo();
        if (cbxSelectedDir->count() > 0) {
            cbxSelectedDir->setCurrentIndex(0);
            cbxSelectedDir->setEditText(cbxSelectedDir->itemText(0));
        }
        ShellTreeView->setFocus();
        return;
    }
    if (FRoot == drNetwork || IsMountPoint(FDefaultDir)) {
        // A network place or a whole file system becomes the tree's root.
        const QString dir = CleanDir(FDefaultDir);
        // FRoot and the checked button stay as they are; just the tree's root moves. The selection
        // is cleared before the view gets its new root, as in SetRoot.
        FTreeModel->setRootPath(dir);
        ShellTreeView->setCurrentIndex(QModelIndex());
        ShellTreeView->setRootIndex(FTreeModel->index(dir));
        TreeSelectionChanged();
    } else {
        SetRoot(drComputer);
        SelectPath(FDefaultDir);
        MakeSelectionVisible();
    }
    ShellTreeView->setFocus();
}

bool TShellDirDialog::CreateFolder(const QString& Name)
{
    // The parent folder is taken before SetRoot clears the selection on which TreePath depends.
    const QString dir = AddPath(TreePath(), Name);
    // mkpath also creates missing folders in between, so the name "a/b" makes two, and it succeeds
    // if the folder exists already. In that case the folder is simply selected.
    bool ok = QDir().mkpath(dir);
    if (ok) {
        SetRoot(drComputer);
        SelectPath(dir);
        MakeSelectionVisible();
    } else {
        ErrorDialog(SafeFormat(TrD("Could not create directory:\r\n%s!"), dir));
    }
    ShellTreeView->setFocus();
    return ok;
}

void TShellDirDialog::AskNewFolder()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, TreePath(), TrD("New subdirectory:"), QLineEdit::Normal, QString(), &ok);
    if (ok)
        CreateFolder(name);
    else
        ShellTreeView->setFocus();
}

void TShellDirDialog::AskDeleteFolder()
{
    // The folder is taken now: the tree moves up before the deletion.
    const QString path = TreePath();
    if (path.isEmpty())
        return;
    // The answer is the index of the chosen button: 0 deletes for good, 1 moves to the recycle
    // bin, and a negative value means that the question was cancelled.
    const int answer = ShowSelectDialog(TrD("Delete directory"), SafeFormat(TrD("Delete \"%s\""), path), mtConfirmation,
                                        fsBold, {TrD("Definitely"), TrD("To recycle bin")}, QString(), 0, -1);
    if (answer < 0)
        return;
    DeleteFolder(path, answer == 1);
}

bool TShellDirDialog::DeleteFolder(const QString& Path, bool Recycle)
{
    bool ok = false;
    // The top of a file system and the home folder are never deleted from here, whatever was confirmed.
    if (!IsProtectedFolder(Path)) {
        // Moving up first keeps the tree and the file list from standing in the folder while it
        // disappears.
        OneFolderUp();
        if (Recycle) {
            ok = ShellDeleteItem(Path, true, true) == HResult::Ok;
            if (ok)
                InfoDialog(SafeFormat(TrD("%s moved to the trash!"), Path));
        } else {
            ShellOperations::TDeleteCounts counts;
            ShellOperations::DeleteFolderTree(Path, counts);
            // A single error makes the whole deletion count as failed, even if other files and
            // folders are already gone.
            ok = counts.Errors == 0;
            if (ok)
                InfoDialog(SafeFormat(TrD("%u directories with %u files deleted!"), counts.Dirs, counts.Files));
        }
    }
    // A protected folder arrives here with ok still false, so the refusal is reported like a
    // failed deletion.
    if (!ok)
        ErrorDialog(SafeFormat(TrD("Error deleting directory:\r\n%s!"), Path));
    RefreshNode();
    return ok;
}

void TShellDirDialog::RefreshNode()
{
    // The file-system model follows the folders by itself; what depends on the selection is renewed.
    TreeSelectionChanged();
}

void TShellDirDialog::ShowFilePane(bool Show)
{
    if (Show) {
        // The window is widened only when the pane was hidden, so a repeated call does not change
        // its size. With the design widths it grows from 420 to 810 pixels plus the splitter
        // handle.
        const bool wasHidden = PanelRight->isHidden();
        PanelRight->show();
        if (wasHidden) {
            Splitter->setSizes({FDirWidth, FFileWidth});
            resize(FDirWidth + Splitter->handleWidth() + FFileWidth, height());
        }
        // The text field may name another folder than the tree; the tree then follows it, so the
        // list shows the files of the folder in the field.
        const QString typed = cbxSelectedDir->currentText();
        if (IsDir(typed))
            SelectPath(typed);
    } else {
        if (!PanelRight->isHidden()) {
            // Before the dialog is shown the pane has no real layout width, and taking it would
            // overwrite the stored one.
            if (isVisible())
                FFileWidth = PanelRight->width();
            PanelRight->hide();
            resize(FDirWidth, height());
        }
        // The list lets go of its folder, so the hidden pane does not keep showing an outdated
        // one.
        FListModel->setRootPath(QString());
        ShellListView->setRootIndex(QModelIndex());
    }
    // This follows the change of the pane's state, since the file list is filled only while the
    // pane is not hidden.
    TreeSelectionChanged();
    SizeListColumns();
}

void TShellDirDialog::SizeListColumns()
{
    if (PanelRight->isHidden())
        return;
    // The width of an "X" turns pixels into characters and back; the minimum of 1 prevents a
    // division by zero. With 7 pixels per character a list of 700 pixels has 100 characters, and
    // the name column gets 52 of them, or 364 pixels.
    const int unit = qMax(1, ShellListView->fontMetrics().horizontalAdvance(QLatin1Char('X')));
    const QList<int> widths = ShellListColumnWidths(ShellListView->viewport()->width() / unit);
    for (int i = 0; i < widths.size(); ++i)
        ShellListView->header()->resizeSection(i, widths[i] * unit);
}

void TShellDirDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // Resizing before the dialog is shown, as LoadFromIni does, must not replace the loaded widths
    // with those of an unfinished layout.
    if (isVisible()) {
        FDirWidth = PanelLeft->width();
        if (!PanelRight->isHidden())
            FFileWidth = PanelRight->width();
    }
    SizeListColumns();
}

void TShellDirDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A stored position may come from another screen arrangement, so the window is brought into
    // the work area as it appears.
    KeepFormInWorkArea(this);
    const QString typed = cbxSelectedDir->currentText();
    if (IsDir(typed) && typed != TreePath())
        SelectPath(typed);
    // Scrolling is repeated here because the tree has its final size only once the dialog is
    // shown.
    MakeSelectionVisible();
    ShellTreeView->setFocus();
}

// Handles the dialog's own keys and returns true when the key is used up. eventFilter calls it for
// the child controls and keyPressEvent for the dialog itself.
bool TShellDirDialog::HandleKey(QKeyEvent* Event)
{
    const int key = Event->key();
    const bool ctrl = Event->modifiers().testFlag(Qt::ControlModifier);
    if (key == Qt::Key_F5) {
        RefreshNode();
        return true;
    }
    if (key == Qt::Key_F11) {
        // F11 shows the tooltip of the focused control as a message; without a focused control the
        // key does nothing but is still used up.
        if (const QWidget* focused = focusWidget())
            MessageDialog(focused->toolTip(), mdtCustom);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl) {
        // Enter closes like OK, but never with a folder that OK would not take.
        if (btbOK->isEnabled())
            done(QDialog::Accepted);
        // The key is used up even when OK is disabled, so it reaches neither the focused control
        // nor the dialog's default button.
        return true;
    }
    if (!ctrl)
        return false;
    // Because the filter runs before the focused control, these letters keep their meaning in the
    // text field too: Ctrl+C goes to the computer root there.
    QToolButton* button = nullptr;
    switch (key) {
    case Qt::Key_C:
        button = spbComputer;
        break;
    case Qt::Key_D:
        button = spbMyFiles;
        break;
    case Qt::Key_H:
        button = spbHome;
        break;
    case Qt::Key_N:
        button = spbNew;
        break;
    case Qt::Key_T:
        button = spbDesktop;
        break;
    case Qt::Key_U:
        button = spbUp;
        break;
    case Qt::Key_W:
        button = spbNetwork;
        break;
    default:
        return false;
    }
    PressSpeedButton(button);
    return true;
}

bool TShellDirDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        // Keys of the combo box's drop-down list belong to that list.
        auto* widget = qobject_cast<QWidget*>(Watched);
        // Returning true stops the event before the control sees it. A popup is a window of its
        // own, so the window test lets its keys pass.
        if (widget && widget->window() == this && HandleKey(static_cast<QKeyEvent*>(Event)))
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TShellDirDialog::keyPressEvent(QKeyEvent* Event)
{
    // The event filter sits on the child controls, not on the dialog, so keys sent to the dialog
    // itself are handled here. A key that a control ignored also arrives here; HandleKey declines
    // it again and QDialog gets it.
    if (!HandleKey(Event))
        QDialog::keyPressEvent(Event);
}

// ---- Module functions -------------------------------------------------------------------------------------------

namespace {

struct TDirDialogSession
{
    QString IniName;
    QString IniSection;
    // The history of this run of the program, handed from one dialog to the next.
    QStringList History;
};

TDirDialogSession& Session()
{
    // The object is created at the first use and lives until the program ends, so the settings'
    // names and the history are shared by later dialogs.
    static TDirDialogSession session;
    return session;
}

} // namespace

// Takes effect for dialogs opened afterwards. While either name is empty nothing is saved, and the
// history lasts for this run of the program alone.
void SetDirDialogIni(const QString& IniName, const QString& Section)
{
    Session().IniName = IniName;
    Session().IniSection = Section;
}

bool SelectDirectory(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString& HomeDir,
                     QString& Dir)
{
    TShellDirDialog dialog;
    // The order matters: the session's history goes in first and is replaced by the stored one if
    // the settings file exists. Execute must come last, because its Setup uses the loaded check
    // mark and history.
    dialog.SetHistory(Session().History);
    dialog.LoadFromIni(Session().IniName, Session().IniSection);
    const bool ok = dialog.Execute(ATitle, Hidden, FileView, ZipAsFiles, HomeDir, Dir);
    // The history is taken back after a cancel as well, since the dialog may have loaded it from
    // the settings or dropped a missing default folder.
    Session().History = dialog.History();
    return ok;
}

bool SelectDirectory(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir, QString& Dir)
{
    return SelectDirectory(ATitle, Hidden, FileView, true, HomeDir, Dir);
}
