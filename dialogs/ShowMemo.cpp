/*
 * Shows a text file in a window with a read-only memo, where it can be searched, stepped through
 * by section and error markers, decoded with another code page, printed, and cut down or deleted.
 * ShowTextFile creates or reuses the viewer in GViewer and calls Execute; Setup takes over the
 * options, and showEvent then loads the file through LoadFile and PositionText. Setup therefore
 * has to run before the window is shown. The file name, code page and target line are kept in the
 * object and used again by each reload, and the find dialog's text and options are shared by free
 * search and marker navigation.
 */
#include "dialogs/ShowMemo.h"

#include "dialogs/ListSelectDlg.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>

namespace {

// A QPointer turns null by itself when the viewer is deleted, whoever deletes it.
QPointer<TShowTextDialog> GViewer;

TFontStyles FontStyles(const QFont& Font)
{
    TFontStyles styles;
    if (Font.bold())
        styles |= fsBold;
    if (Font.italic())
        styles |= fsItalic;
    if (Font.underline())
        styles |= fsUnderline;
    if (Font.strikeOut())
        styles |= fsStrikeOut;
    return styles;
}

// Sets the four attributes to off as well as on, so nothing of the font's earlier style survives.
void ApplyFontStyles(QFont& Font, TFontStyles Styles)
{
    Font.setBold(Styles.testFlag(fsBold));
    Font.setItalic(Styles.testFlag(fsItalic));
    Font.setUnderline(Styles.testFlag(fsUnderline));
    Font.setStrikeOut(Styles.testFlag(fsStrikeOut));
}

} // namespace

// ---- The viewer ------------------------------------------------------------------------------------------------

namespace {

// The button bar has no layout: buttons start at x = 0 and Setup moves the shown ones into place.
// With 8 pixels above and a height of 30, the 46-pixel panel leaves 8 below.
QPushButton* ToolButton(QWidget* Parent, const QString& Text, const QString& Hint, QStyle::StandardPixmap Icon)
{
    auto* button = new QPushButton(Text, Parent);
    button->setToolTip(Hint);
    button->setIcon(Parent->style()->standardIcon(Icon));
    // Clicking a button leaves the keyboard focus in the memo, so the cursor keys and Delete keep
    // working there.
    button->setFocusPolicy(Qt::NoFocus);
    // Push buttons in a QDialog are auto-default, and Enter would otherwise press one of them.
    button->setAutoDefault(false);
    button->resize(Text.isEmpty() ? 30 : 80, 30);
    button->move(0, 8);
    return button;
}

} // namespace

TShowTextDialog::TShowTextDialog(QWidget* Parent) : QDialog(Parent, Qt::Window)
{
    resize(640, 480);
    pnTop = new QWidget(this);
    pnTop->setFixedHeight(46);
    OpenBtn = ToolButton(pnTop, TrD("&Open"), QString(), QStyle::SP_DialogOpenButton);
    UpdateBtn = ToolButton(pnTop, QString(), TrD("Update"), QStyle::SP_BrowserReload);
    FontBtn = ToolButton(pnTop, QString(), TrD("Select font"), QStyle::SP_FileDialogDetailedView);
    EncBtn = ToolButton(pnTop, QString(), TrD("Select codepage"), QStyle::SP_FileDialogInfoView);
    PrintBtn = ToolButton(pnTop, TrD("&Print"), QString(), QStyle::SP_FileIcon);
    DeleteBtn = ToolButton(pnTop, TrD("&Delete"), QString(), QStyle::SP_TrashIcon);
    SearchBtn = ToolButton(pnTop, TrD("&Search"), QString(), QStyle::SP_FileDialogContentsView);
    PrevSectBtn = ToolButton(pnTop, QString(), TrD("Go to previous section"), QStyle::SP_ArrowUp);
    NextSectBtn = ToolButton(pnTop, QString(), TrD("Go to next section"), QStyle::SP_ArrowDown);
    PrevErrBtn = ToolButton(pnTop, QString(), TrD("Go to previous error"), QStyle::SP_MediaSeekBackward);
    NextErrBtn = ToolButton(pnTop, QString(), TrD("Go to next error"), QStyle::SP_MediaSeekForward);
    EndeBtn = ToolButton(pnTop, TrD("Close"), QString(), QStyle::SP_DialogCloseButton);

    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Must follow setReadOnly, which resets the interaction flags to selection by mouse. Keyboard
    // selection is what lets the cursor be moved with the keys.
    Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont memoFont(QStringLiteral("Courier New"));
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setPointSize(8);
    Memo->setFont(memoFont);
    // The selection stays visible while the focus is elsewhere (in the find dialog).
    QPalette palette = Memo->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    Memo->setPalette(palette);
    // Lets eventFilter see the Delete key before the memo handles it.
    Memo->installEventFilter(this);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(true);
    FPanels[0] = new QLabel(StatusBar);
    FPanels[0]->setMinimumWidth(200);
    FPanels[1] = new QLabel(StatusBar);
    FPanels[1]->setMinimumWidth(50);
    StatusBar->addWidget(FPanels[0]);
    StatusBar->addWidget(FPanels[1], 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnTop);
    layout->addWidget(Memo, 1);
    layout->addWidget(StatusBar);

    FindDialog = new TFindDialog(this);
    // The find dialog is a child of this window, so the captured pointer stays valid as long as
    // the callback can be called. The status is refreshed whether or not the text was found.
    FindDialog->OnFind = [this] {
        if (!SearchMemo(true, FindDialog->FindText(), false, FindDialog->Options()))
            InfoDialog(SafeFormat(TrD("\"%s\" not found!"), FindDialog->FindText()));
        UpdateStatus();
    };
    ListSelectDialog = new TListSelectDialog(this);

    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenFile(); });
    // Reading the file again also moves the cursor back to the line given in LPos.
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { LoadFile(FTextName, true); });
    connect(FontBtn, &QPushButton::clicked, this, [this] { SelectFont(); });
    connect(EncBtn, &QPushButton::clicked, this, [this] { ShowCodePages(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintCommand(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteText(false); });
    connect(SearchBtn, &QPushButton::clicked, this, [this] {
        FindDialog->adjustSize();
        FindDialog->show();
        FindDialog->move(TopRightPos(SearchBtn));
        FindDialog->raise();
        FindDialog->activateWindow();
    });
    connect(PrevSectBtn, &QPushButton::clicked, this, [this] { PrevSection(); });
    connect(NextSectBtn, &QPushButton::clicked, this, [this] { NextSection(); });
    connect(PrevErrBtn, &QPushButton::clicked, this, [this] { PrevError(); });
    connect(NextErrBtn, &QPushButton::clicked, this, [this] { NextError(); });
    connect(EndeBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Memo, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateStatus(); });

    InitPrinterSettings(PrinterSettings);
    // showEvent resizes the window to LWidth, so it needs a value before the first show.
    LWidth = width();
}

// Writes position, size and font back to the settings file. FIniName is set only by
// LoadViewSettings, so a viewer that never read settings writes none, and a file that has vanished
// since is not created again. The memo still exists here, because child widgets are deleted only
// after this body has run.
TShowTextDialog::~TShowTextDialog()
{
    if (FIniName.isEmpty() || !QFileInfo::exists(FIniName))
        return;
    // The main program's file keeps the encoding it was read with.
    TMemIniFile ini(FIniName);
    const QString section = QStringLiteral("View");
    ini.WriteInteger(section, QStringLiteral("Top"), y());
    ini.WriteInteger(section, QStringLiteral("Left"), x());
    ini.WriteInteger(section, QStringLiteral("Height"), height());
    ini.WriteInteger(section, QStringLiteral("Width"), width());
    ini.WriteString(section, QStringLiteral("FontName"), Memo->font().family());
    ini.WriteInteger(section, QStringLiteral("FontSize"), Memo->font().pointSize());
    ini.WriteInteger(section, QStringLiteral("FontStyle"), static_cast<int>(FontStyles(Memo->font()).toInt()));
    ini.UpdateFile();
}

// Each value defaults to the present one, so a missing key leaves position, size, font name and
// font size as they are; a missing FontStyle gives a plain font. Call it before Setup: PosFromIni
// then keeps Setup from placing the window elsewhere.
void TShowTextDialog::LoadViewSettings(const QString& AIniName)
{
    if (!QFileInfo::exists(AIniName))
        return;
    FIniName = AIniName;
    PosFromIni = true;
    const TMemIniFile ini(AIniName);
    const QString section = QStringLiteral("View");
    const int top = ini.ReadInteger(section, QStringLiteral("Top"), y());
    const int left = ini.ReadInteger(section, QStringLiteral("Left"), x());
    const int h = ini.ReadInteger(section, QStringLiteral("Height"), height());
    const int w = ini.ReadInteger(section, QStringLiteral("Width"), width());
    move(left, top);
    resize(w, h);
    // Without this, showEvent would set the width back to the one from the constructor.
    LWidth = width();
    QFont font = Memo->font();
    font.setFamily(ini.ReadString(section, QStringLiteral("FontName"), font.family()));
    const int size = ini.ReadInteger(section, QStringLiteral("FontSize"), font.pointSize());
    // A font sized in pixels has the point size -1, which is also what the destructor stores for
    // it; such a value is passed over.
    if (size > 0)
        font.setPointSize(size);
    ApplyFontStyles(font, FontStylesFromBits(ini.ReadInteger(section, QStringLiteral("FontStyle"), 0)));
    Memo->setFont(font);
}

// Returns true when the window is ready and still has to be shown. False means either that a
// visible viewer has been dealt with here or that the file does not exist and the error box has
// been shown.
bool TShowTextDialog::Setup(const TShowTextOptions& Options)
{
    // Without printer settings in the options, those of an earlier call stay in force.
    if (Options.PrtSettings)
        PrinterSettings = *Options.PrtSettings;
    // A visible viewer takes only the new file and the printer settings. Title, buttons, markers,
    // target line and code page remain those of the call that opened it, and a missing file leaves
    // the old text in place.
    if (isVisible()) {
        if (QFileInfo::exists(Options.TextFile)) {
            LoadFile(Options.TextFile, true);
            // The caption names the file that is shown now.
            setWindowTitle(FTitle + QStringLiteral(" [") + FTextName + QLatin1Char(']'));
        }
        raise();
        activateWindow();
        return false;
    }
    if (!PosFromIni)
        PlaceFormAt(this, Options.Pos);
    FTitle = Options.Title;
    setWindowTitle(Options.Title + QStringLiteral(" [") + Options.TextFile + QLatin1Char(']'));
    FFilter = Options.Filter;
    LPos = Options.Line;

    const TShowDlgButtons Buttons = Options.Buttons;
    const struct
    {
        QPushButton* Button;
        TShowDlgBtn Flag;
    } bar[] = {{OpenBtn, sbOpen},        {UpdateBtn, sbOpen},   {FontBtn, sbFont},     {EncBtn, sbCodepage},
               {PrintBtn, sbPrint},      {DeleteBtn, sbErase},  {SearchBtn, sbSearch}, {PrevSectBtn, sbSection},
               {NextSectBtn, sbSection}, {PrevErrBtn, sbError}, {NextErrBtn, sbError}};
    int x = 2;
    // Lines up the shown buttons without gaps for the hidden ones, each overlapping the previous
    // one by a pixel so that borders coincide. With Open, Update and Font shown they stand at 2,
    // 81 and 110: 2 + 80 - 1 = 81, 81 + 30 - 1 = 110. The Close button is not in the table, as it
    // is shown with any set of flags.
    for (const auto& entry : bar) {
        const bool shown = Buttons.testFlag(entry.Flag);
        entry.Button->setVisible(shown);
        if (shown) {
            entry.Button->move(x, entry.Button->y());
            x += entry.Button->width() - 1;
        }
    }
    if (Buttons.testFlag(sbSection)) {
        SectText = Options.SectionMarker;
        PrevSectBtn->setToolTip(Options.PrevSectionHint);
        NextSectBtn->setToolTip(Options.NextSectionHint);
    }
    if (Buttons.testFlag(sbError)) {
        ErrText = Options.ErrorMarker;
        PrevErrBtn->setToolTip(Options.PrevErrorHint);
        NextErrBtn->setToolTip(Options.NextErrorHint);
    }
    // The list is built once and kept for later calls.
    if (Buttons.testFlag(sbCodepage) && CodePageList.isEmpty())
        GetCodePageList(CodePageList, TrD("Automatic"));
    // A code page already in force, such as one picked from the list, outlasts further calls; the
    // one in the options counts only while FCodePage is 0.
    if (FCodePage == 0)
        FCodePage = Options.CodePage;
    FDlgType = Options.DlgType;

    // Checked after the options are taken over, so FTextName keeps its earlier value when the file
    // is missing.
    if (!QFileInfo::exists(Options.TextFile)) {
        ErrorDialog(TrD("File: ") + SafeFormat(TrD("\"%s\" not found!"), Options.TextFile));
        return false;
    }
    FTextName = Options.TextFile;
    return true;
}

// In modal form this returns once the window is closed, otherwise as soon as it is shown. The file
// itself is read in showEvent in both cases.
void TShowTextDialog::Execute(const TShowTextOptions& Options)
{
    if (!Setup(Options))
        return;
    if (Options.DlgType == stModal) {
        exec();
    } else {
        show();
        raise();
        activateWindow();
    }
}

namespace {

// Puts the positional arguments into an options object. The first group of two hints and a marker
// belongs to the section buttons, the second to the error buttons; PrtSettings is left untouched,
// and callers that have it add it themselves.
TShowTextOptions MakeOptions(const QString& Title, const QString& TextDatei, const QString& PrevCap1,
                             const QString& NextCap1, const QString& SrchText1, const QString& PrevCap2,
                             const QString& NextCap2, const QString& SrchText2, const QString& Filter,
                             const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons, int CodePage)
{
    TShowTextOptions options;
    options.Title = Title;
    options.TextFile = TextDatei;
    options.PrevSectionHint = PrevCap1;
    options.NextSectionHint = NextCap1;
    options.SectionMarker = SrchText1;
    options.PrevErrorHint = PrevCap2;
    options.NextErrorHint = NextCap2;
    options.ErrorMarker = SrchText2;
    options.Filter = Filter;
    options.Pos = APos;
    options.Line = Line;
    options.DlgType = DlgType;
    options.Buttons = Buttons;
    options.CodePage = CodePage;
    return options;
}

} // namespace

void TShowTextDialog::Execute(const QString& Title, const QString& TextDatei, const QString& PrevCap1,
                              const QString& NextCap1, const QString& SrchText1, const QString& PrevCap2,
                              const QString& NextCap2, const QString& SrchText2, const QString& Filter,
                              const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons, int CodePage)
{
    Execute(MakeOptions(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2, Filter, APos,
                        Line, DlgType, Buttons, CodePage));
}

void TShowTextDialog::Execute(const QString& Title, const QString& TextDatei, const QString& PrevCap1,
                              const QString& NextCap1, const QString& SrchText1, const QString& PrevCap2,
                              const QString& NextCap2, const QString& SrchText2, const QString& Filter,
                              const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                              const TPrinterSettings& PrtSettings, int CodePage)
{
    TShowTextOptions options = MakeOptions(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2,
                                           SrchText2, Filter, APos, Line, DlgType, Buttons, CodePage);
    options.PrtSettings = PrtSettings;
    Execute(options);
}

// Keeps the configured printer if it exists, else takes the system's default one. If that is not
// in the list either, the name becomes empty and printing is disabled.
void TShowTextDialog::CheckPrinter()
{
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (printers.isEmpty()) {
        PrinterSettings.PrtName.clear();
    } else if (!printers.contains(PrinterSettings.PrtName)) {
        PrinterSettings.PrtName = QPrinterInfo::defaultPrinterName();
        if (!printers.contains(PrinterSettings.PrtName))
            PrinterSettings.PrtName.clear();
    }
    PrintBtn->setEnabled(!PrinterSettings.PrtName.isEmpty());
}

void TShowTextDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Going on would reload the file and lose the reader's place.
    if (Event->spontaneous())
        return;
    ListSelectDialog->SetSorted(false);
    ListSelectDialog->SetMinWidth(width() / 4);
    // A code page picked in the list arrives here, since ShowCodePages only opens the list and
    // does not wait for an answer.
    ListSelectDialog->SetOnSelect([this](int Number) { ChangeCodePage(Number); });
    CheckPrinter();
    // The width comes first, so that KeepFormInWorkArea works with the final size.
    resize(LWidth, height());
    KeepFormInWorkArea(this);
    // Reading the file on each show, not in Setup, means that a viewer hidden for a while shows
    // the file's present content.
    LoadFile(FTextName, true);
    raise();
    activateWindow();
    Memo->setFocus();
}

void TShowTextDialog::hideEvent(QHideEvent* Event)
{
    // Remembers the width for the next show, but not when the window system hides the window, as
    // on minimizing.
    if (!Event->spontaneous())
        LWidth = width();
    QDialog::hideEvent(Event);
}

void TShowTextDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // Keeps the Close button 4 pixels from the right edge, as the panel has no layout to do it: a
    // 640-pixel panel puts the 80-pixel button at 556.
    EndeBtn->move(pnTop->width() - EndeBtn->width() - 4, EndeBtn->y());
}

// Reads FileName with the present code page into the memo. With Position false the cursor stays at
// the start, where setPlainText leaves it; a failed load calls PositionText in any case, because
// that is where the error text is written.
void TShowTextDialog::LoadFile(const QString& FileName, bool Position)
{
    // Set before the load, since PositionText names this file in its error text.
    FTextName = FileName;
    QString text;
    TTextLoad result = LoadViewerText(FileName, FCodePage, text);
    if (result == TTextLoad::BadCodePage) {
        ErrorDialogAt(BottomRightPos(EncBtn), TrD("Invalid code page - Windows default is used!"));
        // The fallback is stored so that later reloads use it too, and the text counts as loaded
        // from here on.
        FCodePage = SystemAnsiCodePage;
        result = TTextLoad::Loaded;
    }
    const bool loaded = result == TTextLoad::Loaded;
    if (loaded) {
        // The document keeps lines without their kind of break, so it is noted here for SaveText.
        // A single CR LF decides for the whole file: mixed breaks are all written back as CR LF.
        FLineBreak = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        Memo->setUpdatesEnabled(false);
        Memo->setPlainText(text);
        Memo->setUpdatesEnabled(true);
    }
    if (Position || !loaded)
        PositionText(loaded);
}

// The document ends with an empty block when the text ends with a line break, and that block is
// not counted: "a\nb" and "a\nb\n" both give 2. An empty text has one empty block and gives 0.
int TShowTextDialog::LineCount() const
{
    const QTextDocument* doc = Memo->document();
    int count = doc->blockCount();
    if (doc->lastBlock().text().isEmpty())
        --count;
    return count;
}

void TShowTextDialog::PositionText(bool Loaded)
{
    if (!Loaded) {
        // The message replaces the old text, so the memo never shows the content of another file
        // under the failed name.
        Memo->setPlainText(QStringLiteral("*** ") + SafeFormat(TrD("Error loading file: \"%s\""), FTextName));
    }
    QTextCursor cursor(Memo->document());
    if (Loaded && GoesToLine(LPos, LineCount())) {
        // Going to the end first makes the second ensureCursorVisible scroll upward, which puts
        // the wanted line at the top of the view. Coming from the start, it would end up at the
        // bottom edge.
        cursor.movePosition(QTextCursor::End);
        Memo->setTextCursor(cursor);
        Memo->ensureCursorVisible();
        // Lines count from 1 and blocks from 0, so LPos 5 is block 4.
        cursor = QTextCursor(Memo->document()->findBlockByNumber(LPos - 1));
        Memo->setTextCursor(cursor);
        Memo->ensureCursorVisible();
    } else {
        cursor.movePosition(QTextCursor::End);
        Memo->setTextCursor(cursor);
        Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
    }
    UpdateStatus();
    // Searching starts upward from here.
    FindDialog->SetOptions(FindDialog->Options() & ~TFindOptions(frDown));
}

void TShowTextDialog::ReloadText()
{
    // A hidden viewer needs no reload here, because showEvent reads the file anyway.
    if (isVisible())
        LoadFile(FTextName, true);
}

QString TShowTextDialog::StatusPanel(int Index) const
{
    // Index must be 0 (line display) or 1 (message of the marker buttons); it is not checked.
    return FPanels[Index]->text();
}

void TShowTextDialog::UpdateStatus()
{
    const QTextBlock block = Memo->document()->findBlock(Memo->textCursor().selectionStart());
    FPanels[0]->setText(SafeFormat(TrD(" Line: %u of %u"), static_cast<unsigned>(block.blockNumber() + 1),
                                   static_cast<unsigned>(LineCount() + 1)));
}

// Searches from the cursor in the direction of frDown, or the opposite one when Reverse is set,
// and selects the hit. There is no wrap-around. On false, also for an empty search text or an
// empty memo, the cursor has not moved.
bool TShowTextDialog::SearchMemo(bool Scroll, const QString& SearchText, bool Reverse, TFindOptions Options)
{
    if (SearchText.isEmpty() || Memo->document()->isEmpty())
        return false;
    bool down = Options.testFlag(frDown);
    if (Reverse)
        down = !down;
    QTextDocument::FindFlags flags;
    if (!down)
        flags |= QTextDocument::FindBackward;
    if (Options.testFlag(frMatchCase))
        flags |= QTextDocument::FindCaseSensitively;
    if (Options.testFlag(frWholeWord))
        flags |= QTextDocument::FindWholeWords;
    // The search starts outside the present selection, after it or before it depending on the
    // direction, so repeated calls move from hit to hit instead of finding the same one.
    const QTextCursor hit = Memo->document()->find(SearchText, Memo->textCursor(), flags);
    if (hit.isNull())
        return false;
    Memo->setTextCursor(hit);
    Memo->ensureCursorVisible();
    // After scrolling down, the hit would be the last visible line; two more steps show some of
    // what follows it. The scroll bar limits the value at the end of the text.
    if (Scroll && Memo->cursorForPosition(QPoint(0, 0)).blockNumber() < hit.block().blockNumber()) {
        QScrollBar* bar = Memo->verticalScrollBar();
        bar->setValue(bar->value() + 2);
    }
    return true;
}

// Repeats the search with whatever the find dialog holds, which may be a marker that Navigate put
// there.
void TShowTextDialog::SearchAgain(bool Reverse)
{
    const QString text = FindDialog->FindText();
    if (SearchMemo(true, text, Reverse, FindDialog->Options()))
        UpdateStatus();
    else
        InfoDialog(SafeFormat(TrD("\"%s\" not found!"), text));
}

// Moves to the next marker above or below the cursor. Marker and direction are stored in the find
// dialog, so F3 carries on with the same marker and Shift+F3 goes the other way.
void TShowTextDialog::Navigate(const QString& Marker, bool Down, const QString& Missing, bool ScrollAtEnd)
{
    FindDialog->SetFindText(Marker);
    TFindOptions options = FindDialog->Options() & ~TFindOptions(frDown);
    if (Down)
        options |= frDown;
    FindDialog->SetOptions(options);
    if (SearchMemo(Down, Marker, false, options)) {
        FPanels[1]->clear();
    } else {
        // With no further marker the cursor goes to the end of the text in the direction of
        // travel, so the opposite button then finds the outermost marker first. An empty marker
        // ends up here too. The note in the second panel stays until a later marker search
        // succeeds.
        QTextCursor cursor(Memo->document());
        cursor.movePosition(Down ? QTextCursor::End : QTextCursor::Start);
        Memo->setTextCursor(cursor);
        if (ScrollAtEnd)
            Memo->ensureCursorVisible();
        FPanels[1]->setText(Missing);
    }
    UpdateStatus();
}

void TShowTextDialog::PrevSection()
{
    Navigate(SectText, false, TrD("No further sections!"), false);
}

void TShowTextDialog::NextSection()
{
    // Of the four marker buttons, only this one asks for the view to follow the cursor when
    // nothing more is found.
    Navigate(SectText, true, TrD("No further sections!"), true);
}

void TShowTextDialog::PrevError()
{
    Navigate(ErrText, false, TrD("No further errors!"), false);
}

void TShowTextDialog::NextError()
{
    Navigate(ErrText, true, TrD("No further errors!"), false);
}

// The file is decoded afresh from disk, not converted from the memo's text, and the cursor returns
// to the target line.
void TShowTextDialog::ChangeCodePage(int CodePage)
{
    FCodePage = CodePage;
    LoadFile(FTextName, true);
}

void TShowTextDialog::ShowCodePages()
{
    QList<TListSelectItem> items;
    int current = -1;
    for (const TCodePageEntry& entry : CodePageList) {
        // The size before the append is the index this entry is about to get. If the present code
        // page is not in the list, current stays -1.
        if (static_cast<int>(entry.CodePage) == FCodePage)
            current = static_cast<int>(items.size());
        items.append({entry.Text, static_cast<int>(entry.CodePage)});
    }
    ListSelectDialog->Assign(items, current);
    ListSelectDialog->ShowList(BottomLeftPosOffset(EncBtn, QPoint(0, 2)), Memo->height());
}

// Writes the memo back to the file as UTF-8, whatever code page it was read with, and with the
// line break noted by LoadFile. Each line gets a break, so a file whose last line had none gains
// one. Using LineCount keeps the empty last block from adding another: "a\nb\n" comes out
// unchanged.
bool TShowTextDialog::SaveText(bool WithBom)
{
    QStringList lines;
    const int count = LineCount();
    QTextBlock block = Memo->document()->begin();
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
        lines << block.text() + FLineBreak;
    QByteArray bytes = WithBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += lines.join(QString()).toUtf8();
    // QSaveFile writes to a temporary file and replaces the target on commit. If opening, writing
    // or committing fails, the old file stays as it was.
    QSaveFile file(FTextName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// With a selection this deletes the selected text and saves the file; without one it offers to
// delete the file itself. ByKey is true for the Delete key, which must never lead to the question
// about the file, so without a selection it does nothing.
void TShowTextDialog::DeleteText(bool ByKey)
{
    const QPoint pos(x() + 200, y() + 100);
    QTextCursor cursor = Memo->textCursor();
    if (!cursor.hasSelection()) {
        if (ByKey)
            return;
        if (ConfirmDialogAt(pos, SafeFormat(TrD("Delete file \"%s\"?"), FTextName), mbYes)) {
            QFile::remove(FTextName);
            Memo->clear();
        }
        // A modal viewer closes after the question whatever the answer was, while a modeless one
        // stays open, emptied if the answer was yes.
        if (FDlgType == stModal)
            reject();
        return;
    }
    if (!ConfirmDialogAt(pos, TrD("Delete selected text?"), mbYes))
        return;
    // The read-only setting blocks only the user's input; changes through a cursor still work.
    cursor.removeSelectedText();
    Memo->setTextCursor(cursor);
    // The system's code page is UTF-8, written without a byte-order mark.
    if (!SaveText(!ByKey))
        ErrorDialog(SystemErrorMsg(WinErrorFromErrno(errno)));
}

void TShowTextDialog::OpenFile()
{
    const QString dir = FTextName.isEmpty() ? QString() : QFileInfo(FTextName).absolutePath();
    const QString name = QFileDialog::getOpenFileName(this, FTitle, dir, FileDialogFilter(FFilter), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (name.isEmpty())
        return;
    // The new file opens at its start, because LPos was meant for the file the viewer was called
    // with.
    LoadFile(name, false);
    setWindowTitle(FTitle + QStringLiteral(" [") + FTextName + QLatin1Char(']'));
}

void TShowTextDialog::SelectFont()
{
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, Memo->font(), this, QString(), QFontDialog::MonospacedFonts);
    if (!ok)
        return;
    // Point sizes are kept between 6 and 24, so 30 becomes 24. A font sized in pixels reports -1
    // and is left alone.
    if (font.pointSize() > 0)
        font.setPointSize(std::clamp(font.pointSize(), 6, 24));
    Memo->setFont(font);
}

void TShowTextDialog::PrintCommand()
{
    // Being static, the flag is shared by all viewers: while one prints, a print command in
    // another is ignored.
    static bool printing = false;
    if (printing)
        return;
    const bool selection =
        Memo->textCursor().hasSelection() && ConfirmDialogAt(QPoint(-1, -1), TrD("Print selected lines?"), mbYes);
    // The configured printer is only the preselection; the dialog works on the same object and can
    // change it.
    QPrinter printer(QPrinterInfo::printerInfo(PrinterSettings.PrtName), QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printing = true;
    PrintText(printer, selection);
    printing = false;
}

// Lays the text out in tenths of a millimetre and scales to device pixels when drawing, so the
// page layout does not depend on the printer's resolution. A selection is printed as whole lines,
// even where it covers only part of them.
void TShowTextDialog::PrintText(QPrinter& Printer, bool Selection)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The orientation has to be set before the page is measured, since it swaps width and height.
    Printer.setPageOrientation(PrinterSettings.Orientation == poLandscape ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
    Printer.setDocName(windowTitle());
    TPrintGeometry geometry;
    // A printable height of 277 mm becomes 2770. The fixed sizes stand in when the printer reports
    // none.
    geometry.PageHeight = Printer.heightMM() > 0 ? 10 * Printer.heightMM() : 2900;
    geometry.PageWidth = Printer.widthMM() > 0 ? 10 * Printer.widthMM() : 2000;
    geometry.Margins = PrinterSettings.Margins;
    // A point is about 3.53 tenths of a millimetre, so a 10-point font gives a line height of 35.
    geometry.LineHeight = static_cast<int>(std::nearbyint(PrinterSettings.FontSize * 3.53));

    QStringList lines;
    const QTextDocument* doc = Memo->document();
    int first = 0;
    // For an empty text this is -1, and the loop below adds no lines.
    int last = LineCount() - 1;
    if (Selection) {
        const QTextCursor cursor = Memo->textCursor();
        first = doc->findBlock(cursor.selectionStart()).blockNumber();
        // The position before the selection's end is used, so a selection that stops at the start
        // of a line leaves that line out: in "a\nb\n" a selection from 0 to 2 prints only "a". The
        // maximum keeps the position from falling before the start.
        last = doc->findBlock(std::max(cursor.selectionStart(), cursor.selectionEnd() - 1)).blockNumber();
    }
    for (int i = first; i <= last; ++i)
        lines << doc->findBlockByNumber(i).text();

    // Device pixels per tenth of a millimetre.
    const double sx = static_cast<double>(Printer.width()) / geometry.PageWidth;
    const double sy = static_cast<double>(Printer.height()) / geometry.PageHeight;
    QFont regular(PrinterSettings.FontName);
    regular.setStyleHint(QFont::TypeWriter);
    // The font is sized in device pixels to fill the line height: at 600 dpi sy is about 2.36, and
    // 35 tenths become 83 pixels.
    regular.setPixelSize(std::max(1, static_cast<int>(std::lround(geometry.LineHeight * sy))));
    ApplyFontStyles(regular, PrinterSettings.FontStyle);
    QFont bold = regular;
    bold.setBold(true);
    // Measured for the printer, because screen metrics would give other widths than the ones
    // printed.
    const QFontMetricsF regularMetrics(regular, &Printer);
    const QFontMetricsF boldMetrics(bold, &Printer);
    // Gives the layout a text's width in tenths of a millimetre, rounded up so that no text is
    // taken to be narrower than it is.
    const auto width = [&](const QString& Text, bool Bold) {
        return static_cast<int>(std::ceil((Bold ? boldMetrics : regularMetrics).horizontalAdvance(Text) / sx));
    };
    const QList<TPrintPage> pages = LayoutPrintPages(lines, geometry, FTitle, FTextName, width);

    QPainter painter;
    // If painting cannot start, nothing is drawn, but the override cursor is still taken back
    // below.
    if (painter.begin(&Printer)) {
        for (qsizetype p = 0; p < pages.size(); ++p) {
            // The painter starts on the first page by itself; a newPage before it would put out an
            // empty sheet.
            if (p > 0)
                Printer.newPage();
            for (const TPrintItem& item : pages[p]) {
                painter.setFont(item.Bold ? bold : regular);
                const double top = item.Y * sy;
                if (item.Kind == TPrintItem::pkRule) {
                    painter.drawLine(QPointF(item.X * sx, top), QPointF(item.X2 * sx, top));
                    continue;
                }
                const QFontMetricsF& metrics = item.Bold ? boldMetrics : regularMetrics;
                double left = item.X * sx;
                // For right-aligned text X is the right edge. The exact width is subtracted here,
                // not the rounded one used for the layout.
                if (item.Kind == TPrintItem::pkRightText)
                    left -= metrics.horizontalAdvance(item.Text);
                // drawText expects the baseline, while Y is the top of the line, hence the added
                // ascent.
                painter.drawText(QPointF(left, top + metrics.ascent()), item.Text);
            }
        }
        painter.end();
    }
    QApplication::restoreOverrideCursor();
}

void TShowTextDialog::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    if (key == Qt::Key_F3) {
        SearchAgain(Event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    if (key == Qt::Key_F && Event->modifiers().testFlag(Qt::ControlModifier)) {
        // Goes through the button, so shortcut and mouse open the find dialog in the same way.
        SearchBtn->click();
        return;
    }
    if (key == Qt::Key_F11) {
        const QWidget* focused = QApplication::focusWidget();
        if (focused && !focused->toolTip().isEmpty())
            MsgDialog(QPoint(-1, -1), focused->toolTip(), 0, mdtCustom, mbOK, dmActiveForm);
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TShowTextDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // Reacts to the release of Delete and only with a selection; without one the event goes its
    // usual way, and DeleteText is not called.
    if (Watched == Memo && Event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete && Memo->textCursor().hasSelection()) {
        DeleteText(true);
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- Module functions ------------------------------------------------------------------------------------------

void ShowTextFile(const TShowTextOptions& Options)
{
    if (!GViewer) {
        GViewer = new TShowTextDialog();
        // The position (0, -1) asks for a viewer without stored settings: they are not read, and
        // as FIniName then stays empty, none are written on closing either.
        if (Options.Pos != QPoint(0, -1))
            GViewer->LoadViewSettings(ViewerIniName());
        // A kept viewer writes its window settings when the program ends.
        if (qApp)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, GViewer.data(), [] { FreeTextViewer(); });
    }
    // A modal Execute runs an event loop in which the viewer may be deleted. This pointer turns
    // null in that case, which the check below relies on.
    const QPointer<TShowTextDialog> viewer = GViewer;
    viewer->Execute(Options);
    // A modal viewer lasts for one call. A modeless one is kept, so the next call finds its
    // window, code page and printer settings again.
    if (Options.DlgType == stModal && viewer)
        FreeTextViewer();
}

void ShowTextFile(const QString& Title, const QString& TextDatei, const QString& PrevCap1, const QString& NextCap1,
                  const QString& SrchText1, const QString& PrevCap2, const QString& NextCap2, const QString& SrchText2,
                  const QString& Filter, const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                  const TPrinterSettings& PrtSettings, int CodePage)
{
    TShowTextOptions options = MakeOptions(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2,
                                           SrchText2, Filter, APos, Line, DlgType, Buttons, CodePage);
    options.PrtSettings = PrtSettings;
    ShowTextFile(options);
}

void ShowTextFile(const QString& Title, const QString& TextDatei, const QPoint& APos, TShowDlgType DlgType,
                  TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings, bool AtEnd, int CodePage)
{
    TShowTextOptions options;
    options.Title = Title;
    options.TextFile = TextDatei;
    options.Pos = APos;
    options.Line = AtEnd ? -1 : 1;
    options.DlgType = DlgType;
    options.Buttons = Buttons;
    options.CodePage = CodePage;
    options.PrtSettings = PrtSettings;
    ShowTextFile(options);
}

// Null while there is no viewer, for example after a modal one has been closed.
TShowTextDialog* TextViewer()
{
    return GViewer.data();
}

void FreeTextViewer()
{
    // Deleting runs the destructor, which writes the window settings; without a viewer this does
    // nothing.
    delete GViewer.data();
    GViewer = nullptr;
}
