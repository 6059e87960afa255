/*
 * Lets the user choose an account and a program, and hands both back with a password for the
 * caller to start. Execute runs Setup, the modal loop and Collect in that order. A Start button
 * records its choice in Mode before accepting, and the check on closing and the command line both
 * follow that Mode. LoadFromIni also remembers the file and section that SaveToIni writes later.
 * The password and file prompts are replaceable functions, so Setup, CanClose and Collect can be
 * driven without showing the dialog.
 */
#include "qvstarter/gui/AppDialog.h"

#include "dialogs/NewPwdDialog.h"
#include "dialogs/PasswordDialog.h"
#include "foundation/CommandLine.h"
#include "foundation/ListUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/gui/ListUtils.h"
#include "platform/SecretMemory.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

namespace QvStarter {

namespace {

// Loading and saving must use the same prefix, or the stored history is no longer found.
const QString HistoryPrefix = QStringLiteral("App");

// Whether Program names a program that can be started: an existing file, or a bare name found in the search path.
bool ProgramExists(const QString& Program)
{
    if (Program.isEmpty())
        return false;
    // A bare name such as "xterm" is looked up in the search path, while "/usr/bin/xterm" or
    // "./xterm" is tested as a file. A folder does not pass that test.
    if (!Program.contains(u'/'))
        return !QStandardPaths::findExecutable(Program).isEmpty();
    return QFileInfo(Program).isFile();
}

// The first token of a command line: a quoted path may hold blanks and be followed by arguments.
QString FirstToken(QString CmdLine)
{
    return ReadNextQuotedToken(CmdLine, u' ', u'"');
}

} // namespace

TAppDialog::TAppDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AppDialog"));
    setWindowTitle(Tr("Start an application under different user account"));
    edAccount = new QLineEdit(this);
    edAccount->setObjectName(QStringLiteral("edAccount"));
    edAccount->setToolTip(Tr("User account"));
    edAccount->setPlaceholderText(Tr("User account"));
    auto* laAccount = new QLabel(Tr("User account:"), this);
    laAccount->setBuddy(edAccount);

    edFileMgr = new QLineEdit(this);
    edFileMgr->setObjectName(QStringLiteral("edFileMgr"));
    laFileMgr = new QLabel(Tr("User selected file manager"), this);
    laFileMgr->setBuddy(edFileMgr);
    bbSelFileMgr = new QPushButton(QStringLiteral("..."), this);
    bbSelFileMgr->setObjectName(QStringLiteral("bbSelFileMgr"));
    bbSelFileMgr->setToolTip(Tr("Select file manager"));
    bbStartFileMgr = new QPushButton(Tr("Start"), this);
    bbStartFileMgr->setObjectName(QStringLiteral("bbStartFileMgr"));
    bbStartFileMgr->setToolTip(Tr("Run file manager"));

    cbApp = new QComboBox(this);
    cbApp->setObjectName(QStringLiteral("cbApp"));
    cbApp->setEditable(true);
    // Pressing Enter in the field must not add half-typed text to the list, since SaveToIni stores
    // every list entry as history.
    cbApp->setInsertPolicy(QComboBox::NoInsert);
    cbApp->setMinimumContentsLength(30);
    laApp = new QLabel(Tr("Other application"), this);
    laApp->setBuddy(cbApp);
    bbSelApp = new QPushButton(QStringLiteral("..."), this);
    bbSelApp->setObjectName(QStringLiteral("bbSelApp"));
    bbSelApp->setToolTip(Tr("Select application"));
    bbStartApp = new QPushButton(Tr("Start"), this);
    bbStartApp->setObjectName(QStringLiteral("bbStartApp"));
    bbStartApp->setToolTip(Tr("Run selected application"));
    CloseBtn = new QPushButton(Tr("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(laAccount, 0, 0, 1, 3);
    grid->addWidget(edAccount, 1, 0, 1, 3);
    grid->addWidget(laFileMgr, 2, 0, 1, 3);
    grid->addWidget(edFileMgr, 3, 0);
    grid->addWidget(bbSelFileMgr, 3, 1);
    grid->addWidget(bbStartFileMgr, 3, 2);
    grid->addWidget(laApp, 4, 0, 1, 3);
    grid->addWidget(cbApp, 5, 0);
    grid->addWidget(bbSelApp, 5, 1);
    grid->addWidget(bbStartApp, 5, 2);
    grid->setRowMinimumHeight(6, 8);
    grid->addWidget(CloseBtn, 7, 2);
    grid->setColumnStretch(0, 1);

    connect(bbSelFileMgr, &QPushButton::clicked, this, [this] { bbSelFileMgrClick(); });
    connect(bbSelApp, &QPushButton::clicked, this, [this] { bbSelAppClick(); });
    // Mode must be set before accept(), which reaches done() and there CanClose(), where Mode
    // decides which field is checked.
    connect(bbStartFileMgr, &QPushButton::clicked, this, [this] {
        Mode = amFileMgr;
        accept();
    });
    connect(bbStartApp, &QPushButton::clicked, this, [this] {
        Mode = amApp;
        accept();
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Both functions are set here so that Collect and the browse buttons can call them without
    // testing for an empty one; a replacement must be callable too.
    AskPassword = [](const QString& Title, QString& Pwd) { return InputNewPassword(Title, Pwd); };
    SelectProgram = [this](const QString& Title, const QString& Dir) {
        return QFileDialog::getOpenFileName(this, Title, Dir, QString(), nullptr, QFileDialog::DontUseNativeDialog);
    };
    // The text stays empty when xdg-open is not installed, and starting the file manager is then
    // refused until one is entered. LoadFromIni uses this text as its default.
    edFileMgr->setText(QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
}

void TAppDialog::Setup(const QString& User)
{
    // The field may be edited afterwards, so the account is also kept in FAccount for Collect to
    // compare with.
    edAccount->setText(User);
    FAccount = User;
}

bool TAppDialog::Collect(QString& User, QString& Pwd, QString& App)
{
    const QString account = edAccount->text();
    // Another account than the group's never gets the group's password; without an account the program runs as
    // ourselves and needs none.
    if (account.isEmpty()) {
        WipeSecret(Pwd);
    } else if (Pwd.isEmpty() || account.compare(FAccount, Qt::CaseInsensitive) != 0) {
        WipeSecret(Pwd);
        if (!AskPassword(Tr("Password for user: ") + account, Pwd))
            return false;
    }
    // Assigned only after the prompt succeeded, so a cancelled prompt leaves the caller's User and
    // App as they were, although Pwd has already been wiped.
    User = account;
    App = CommandLine();
    return true;
}

bool TAppDialog::Execute(QString& User, QString& Pwd, QString& App)
{
    Setup(User);
    // Closing without a start leaves all three arguments unchanged.
    if (exec() != QDialog::Accepted)
        return false;
    return Collect(User, Pwd, App);
}

QString TAppDialog::CommandLine() const
{
    if (Mode == amApp)
        return cbApp->currentText();
    // The logon starts the program in the account's home folder, which the file manager shows.
    return JoinCommandLine({edFileMgr->text(), QStringLiteral(".")});
}

bool TAppDialog::CanClose()
{
    if (Mode == amFileMgr) {
        if (ProgramExists(edFileMgr->text()))
            return true;
        // The box is placed at the field's lower left corner, so that the field it refers to stays
        // visible.
        ErrorDialogAt(edFileMgr->mapToGlobal(QPoint(0, edFileMgr->height())), Tr("Please specify a file manager!"));
        edFileMgr->setFocus();
        return false;
    }
    // Only the program is checked, not its arguments: "/usr/bin/xterm -e top" is tested as
    // "/usr/bin/xterm".
    if (ProgramExists(FirstToken(cbApp->currentText())))
        return true;
    ErrorDialogAt(cbApp->mapToGlobal(QPoint(0, cbApp->height())), Tr("Please specify an application!"));
    cbApp->setFocus();
    return false;
}

void TAppDialog::done(int Result)
{
    // Returning without calling the base class keeps the dialog open for a correction. A rejected
    // dialog skips the check, so Close works whatever the fields hold.
    if (Result == QDialog::Accepted && !CanClose())
        return;
    QDialog::done(Result);
}

QString TAppDialog::StartFolder(const QString& Text)
{
    const QString program = FirstToken(Text);
    // For "/usr/bin/xterm -e top" this gives "/usr/bin"; an empty field starts in the
    // program-files folder.
    return program.isEmpty() ? GetProgramFilesDir() : QFileInfo(program).path();
}

void TAppDialog::bbSelFileMgrClick()
{
    const QString file = SelectProgram(Tr("Select file manager"), StartFolder(edFileMgr->text()));
    if (!file.isEmpty())
        edFileMgr->setText(file);
}

void TAppDialog::bbSelAppClick()
{
    const QString file = SelectProgram(Tr("Select application"), StartFolder(cbApp->currentText()));
    // This field holds a command line, so a path with a blank, such as "/opt/my app/run", needs
    // quotes or its first token would end at "/opt/my".
    if (!file.isEmpty())
        AddToHistoryCombo(cbApp, QuoteIfContains(file, QStringLiteral(" ")));
}

void TAppDialog::LoadFromIni(const QString& AIniName, const QString& ASection)
{
    FIniName = AIniName;
    FSection = ASection;
    const auto ini = TUnicodeIniFile::CreateForRead(AIniName);
    QStringList history;
    LoadHistory(*ini, ASection, HistoryPrefix, history, cbApp->maxVisibleItems(), false);
    // The list is filled before the edit text is restored at the end, because clearing and
    // refilling the combo box changes that text.
    cbApp->clear();
    cbApp->addItems(history);
    SetComboStyle(cbApp, history.size() > 1 ? TComboStyle::DropDown : TComboStyle::Simple);
    // The current geometry serves as the default for each value, so a section lacking some of the
    // keys changes only the others.
    const QRect place = geometry();
    setGeometry(ini->ReadInteger(ASection, QStringLiteral("Left"), place.x()),
                ini->ReadInteger(ASection, QStringLiteral("Top"), place.y()),
                ini->ReadInteger(ASection, QStringLiteral("Width"), place.width()),
                ini->ReadInteger(ASection, QStringLiteral("Height"), place.height()));
    edFileMgr->setText(ini->ReadString(ASection, QStringLiteral("FileManager"), edFileMgr->text()));
    cbApp->setEditText(ini->ReadString(ASection, QStringLiteral("Application"), cbApp->currentText()));
}

QString TAppDialog::SaveToIni() const
{
    if (FIniName.isEmpty())
        return QString();
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
        // The section is written anew, so that a history that became shorter leaves no entries behind.
        QStringList history;
        for (int i = 0; i < cbApp->count(); ++i)
            history << cbApp->itemText(i);
        // Must come before the other values: it starts the section afresh, and anything written to
        // the section earlier would be lost.
        SaveHistory(*ini, FSection, HistoryPrefix, true, history, cbApp->maxVisibleItems(), false);
        const QRect place = geometry();
        ini->WriteInteger(FSection, QStringLiteral("Top"), place.y());
        ini->WriteInteger(FSection, QStringLiteral("Left"), place.x());
        ini->WriteInteger(FSection, QStringLiteral("Height"), place.height());
        ini->WriteInteger(FSection, QStringLiteral("Width"), place.width());
        ini->WriteString(FSection, QStringLiteral("FileManager"), edFileMgr->text());
        ini->WriteString(FSection, QStringLiteral("Application"), cbApp->currentText());
        // Kept inside the try block so that a failed write also comes back as the error text
        // instead of leaving as an exception.
        ini->Save();
        return QString();
    } catch (const EQvError& e) {
        return e.Message();
    }
}

void TAppDialog::keyPressEvent(QKeyEvent* Event)
{
    // Only a plain F11 shows the hint of the focused control; other keys go to QDialog, which
    // needs them for Escape and Enter.
    if (Event->key() == Qt::Key_F11 && Event->modifiers() == Qt::NoModifier) {
        ShowControlHint(focusWidget());
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace QvStarter
