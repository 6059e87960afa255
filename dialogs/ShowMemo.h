#pragma once

// The text and log viewer: shows a text file (in practice a log) read-only in a resizable window with a
// fixed-pitch font. The user can open another file, reload, pick the font and the code page, print, delete the
// file or a selected part of it, search, and jump to the previous or next "section" and "error", both found by
// marker texts that the caller supplies. It runs modal or modeless; a program has one viewer at a time.
// Position, size and font persist in section [View] of the main program's settings file, printing uses the
// suite's TPrinterSettings.

#include "foundation/QvSettings.h"
#include "foundation/WinUtils.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QWidget;
class TListSelectDialog;

enum TShowDlgType { stShow, stModal };

enum TShowDlgBtn {
    sbOpen = 1,
    sbErase = 2,
    sbPrint = 4,
    sbSearch = 8,
    sbSection = 16,
    sbError = 32,
    sbFont = 64,
    sbCodepage = 128
};
Q_DECLARE_FLAGS(TShowDlgButtons, TShowDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShowDlgButtons)

// How the viewer searches: downward (else upward), whole words only, case-sensitive.
enum TFindOption { frDown = 1, frWholeWord = 2, frMatchCase = 4 };
Q_DECLARE_FLAGS(TFindOptions, TFindOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFindOptions)

// ---- Printer settings ----------------------------------------------------------------------------------------

// No printer name (the default printer), margins top 150, bottom 150, left 200, right 100 (tenths of a
// millimetre), "Courier New" 10 points without style, portrait. Feed stays as it is.
void InitPrinterSettings(TPrinterSettings& PrtSettings);
// Remembers AIniName as the file of the viewer's window settings (also when empty) and, when both names are
// given, reads PrtSettings from section ASection of that file; otherwise PrtSettings stays as it is.
void LoadPrinterSettings(const QString& AIniName, const QString& ASection, TPrinterSettings& PrtSettings);
// The file named by the last LoadPrinterSettings.
QString ViewerIniName();

// ---- Loading a file --------------------------------------------------------------------------------------------

// The code page that stands for the system's one: UTF-8 (8-bit text that is not UTF-8 reads as Windows-1252).
constexpr int SystemAnsiCodePage = 65001;
// The largest file the viewer loads. The memo holds the text twice over in UTF-16 plus its layout, so a larger
// log would exhaust the memory instead of being shown.
constexpr qint64 MaxViewerFileSize = 256LL * 1024 * 1024;

enum class TTextLoad {
    Loaded,      // Text holds the file
    BadCodePage, // the code page could not decode it: Text holds it decoded as the system's code page
    Failed       // not loaded: missing, unreadable or too large
};

// Decodes the bytes of a file for the viewer. CodePage > 0: that code page, after skipping its byte-order mark;
// 0: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides, else the system's code page. NUL characters are
// removed: from the bytes of an 8-bit text (so UTF-16 without a mark reads as its ASCII letters) and from the
// decoded text of UTF-16. Returns false, with Text decoded as the system's code page, when CodePage cannot
// decode the bytes.
bool DecodeViewerText(const QByteArray& Bytes, int CodePage, QString& Text);
// Reads and decodes FileName (see above).
TTextLoad LoadViewerText(const QString& FileName, int CodePage, QString& Text);

// Whether the viewer goes to line LPos (1-based) of a text of LineCount lines after loading; else to the end.
bool GoesToLine(int LPos, int LineCount);

// The open dialog's filter "Text|*.txt;*.log|All|*.*" in the form of the file dialog: "Text (*.txt *.log);;All
// (*.*)". An empty filter gives an empty one.
QString FileDialogFilter(const QString& Filter);

// ---- Printing --------------------------------------------------------------------------------------------------

// The segments in which a line wider than Available is printed: broken after a blank, "\" or "}" where possible,
// else between characters; every segment after the first starts with "* ". A text fits when Width gives less
// than Available for it. Every segment holds at least one character of the line, however narrow the page.
QStringList WrapPrintLine(const QString& Line, int Available, const std::function<int(const QString&)>& Width);

// One thing printed on a page, in tenths of a millimetre from the printable area's top-left corner.
struct TPrintItem
{
    enum TKind { pkText, pkRightText, pkRule };
    TKind Kind = pkText;
    int X = 0; // Text: left edge; RightText: right edge; Rule: from X to X2
    int Y = 0; // top edge
    int X2 = 0;
    QString Text;
    bool Bold = false;
};
using TPrintPage = QList<TPrintItem>;

struct TPrintGeometry
{
    int PageWidth = 2000;
    int PageHeight = 2900;
    TPrinterMargins Margins;
    int LineHeight = 35; // font height; lines are 3 more apart
};

// Lays out Lines on pages: a bold header on each page (Title at the left margin and "Page: n" right-aligned,
// "File: " with the shortened file name, a rule), then the lines wrapped to the width between the margins.
// Width measures a text in the regular (Bold false) or bold printer font.
QList<TPrintPage> LayoutPrintPages(const QStringList& Lines, const TPrintGeometry& Geometry, const QString& Title,
                                   const QString& FileName, const std::function<int(const QString&, bool)>& Width);

// ---- The find dialog -------------------------------------------------------------------------------------------

// A modeless dialog asking for the text to find and how; its Find button calls OnFind.
class TFindDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TFindDialog(QWidget* Parent);

    QString FindText() const;
    void SetFindText(const QString& Text);
    TFindOptions Options() const;
    void SetOptions(TFindOptions Options);

    std::function<void()> OnFind;

    QLineEdit* edFind;
    QCheckBox* cbWholeWord;
    QCheckBox* cbMatchCase;
    QRadioButton* rbUp;
    QRadioButton* rbDown;
    QPushButton* btFind;
    QPushButton* btCancel;
};

// ---- The viewer ------------------------------------------------------------------------------------------------

class TShowTextDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShowTextDialog(QWidget* Parent = nullptr);
    // Writes the window settings back to [View] of the file LoadViewSettings read them from.
    ~TShowTextDialog() override;

    // Shows TextDatei. PrevCap1/NextCap1: hints of the section buttons, SrchText1 the section marker;
    // PrevCap2/NextCap2/SrchText2 the same for errors; Filter: the open dialog's filter; Line: 1-based line to
    // go to (anything outside 1 .. line count - 1 goes to the end); CodePage 0 for automatic. A visible viewer
    // only loads the file. A missing file gives an error box and the viewer is not shown.
    void Execute(const QString& Title, const QString& TextDatei, const QString& PrevCap1, const QString& NextCap1,
                 const QString& SrchText1, const QString& PrevCap2, const QString& NextCap2, const QString& SrchText2,
                 const QString& Filter, const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                 int CodePage);
    void Execute(const QString& Title, const QString& TextDatei, const QString& PrevCap1, const QString& NextCap1,
                 const QString& SrchText1, const QString& PrevCap2, const QString& NextCap2, const QString& SrchText2,
                 const QString& Filter, const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                 const TPrinterSettings& PrtSettings, int CodePage);
    // Everything Execute does before the window is shown; false when the file is missing (the error box was
    // shown). For a visible viewer it loads the file and returns false. Show the window afterwards with show()
    // or exec().
    bool Setup(const QString& Title, const QString& TextDatei, const QString& PrevCap1, const QString& NextCap1,
               const QString& SrchText1, const QString& PrevCap2, const QString& NextCap2, const QString& SrchText2,
               const QString& Filter, const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
               int CodePage);

    // Reads position, size and font from section [View] of AIniName, when that file exists; the destructor
    // writes them back there.
    void LoadViewSettings(const QString& AIniName);
    // Reloads and repositions the shown file while the viewer is visible.
    void ReloadText();

    // Loads FileName into the memo; without Position the caret stays at the start.
    void LoadFile(const QString& FileName, bool Position);
    // Searches SearchText from the selection on (see TFindOptions; Reverse turns the direction round) and
    // selects the hit. Scroll: show two lines below the hit as well. False when nothing was found.
    bool SearchMemo(bool Scroll, const QString& SearchText, bool Reverse, TFindOptions Options);
    // F3 (Shift+F3: Reverse): searches again with the find dialog's text.
    void SearchAgain(bool Reverse);
    void PrevSection();
    void NextSection();
    void PrevError();
    void NextError();
    // Sets the code page (0: automatic) and reloads.
    void ChangeCodePage(int CodePage);
    // Shows the code-page list below EncBtn.
    void ShowCodePages();
    // The delete command: ByKey is the Delete key in the memo, which saves in the system's code page.
    void DeleteText(bool ByKey);
    // Prints the whole text, or the lines of the selection, on Printer.
    void PrintText(QPrinter& Printer, bool Selection);
    void UpdateStatus();
    // The number of lines of the memo; a final line break starts no line of its own.
    int LineCount() const;

    QString StatusPanel(int Index) const;
    int CodePage() const { return FCodePage; }
    QString TextName() const { return FTextName; }
    QString Title() const { return FTitle; }
    TPrinterSettings PrinterSettings;

    QWidget* pnTop;
    QPushButton* OpenBtn;
    QPushButton* UpdateBtn;
    QPushButton* FontBtn;
    QPushButton* EncBtn;
    QPushButton* PrintBtn;
    QPushButton* DeleteBtn;
    QPushButton* SearchBtn;
    QPushButton* PrevSectBtn;
    QPushButton* NextSectBtn;
    QPushButton* PrevErrBtn;
    QPushButton* NextErrBtn;
    QPushButton* EndeBtn;
    QStatusBar* StatusBar;
    QPlainTextEdit* Memo;
    TFindDialog* FindDialog;
    TListSelectDialog* ListSelectDialog;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PositionText(bool Loaded);
    void Navigate(const QString& Marker, bool Down, const QString& Missing, bool ScrollAtEnd);
    void OpenFile();
    void SelectFont();
    void PrintCommand();
    void CheckPrinter();
    bool SaveText(bool WithBom);

    QLabel* FPanels[2];
    int LPos = -1;
    QString FIniName;
    QString FTitle;
    QString FFilter;
    QString SectText;
    QString ErrText;
    bool PosFromIni = false;
    TShowDlgType FDlgType = stShow;
    int LWidth = 0;
    int FCodePage = 0;
    QList<TCodePageEntry> CodePageList;
    QString FTextName;
    QString FLineBreak = QStringLiteral("\r\n");
};

// Shows TextDatei in the program's viewer, made on first use (with its window settings from the viewer ini file
// unless APos is (0, -1)). A modal viewer is freed after its run; a modeless one stays and is reused.
void ShowTextFile(const QString& Title, const QString& TextDatei, const QString& PrevCap1, const QString& NextCap1,
                  const QString& SrchText1, const QString& PrevCap2, const QString& NextCap2, const QString& SrchText2,
                  const QString& Filter, const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                  const TPrinterSettings& PrtSettings, int CodePage = 0);
// The same without navigation, markers and filter; AtEnd goes to the end, else to the first line.
void ShowTextFile(const QString& Title, const QString& TextDatei, const QPoint& APos, TShowDlgType DlgType,
                  TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings, bool AtEnd, int CodePage = 0);
// The program's viewer while one exists (a modeless one is kept), else nullptr.
TShowTextDialog* TextViewer();
// Frees the kept viewer (its window settings are written); the programs' end does it as well.
void FreeTextViewer();
