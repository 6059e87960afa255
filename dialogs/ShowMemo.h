#pragma once

// The text and log viewer: shows a text file (in practice a log) read-only in a resizable window with a
// fixed-pitch font. The user can open another file, reload, pick the font and the code page, print, delete the
// file or a selected part of it, search, and jump to the previous or next "section" and "error", both found by
// marker texts that the caller supplies. It runs modal or modeless; a program has one viewer at a time.
// Position, size and font persist in section [View] of the main program's settings file, printing uses the
// suite's TPrinterSettings. Loading and decoding the file, the print layout, the printer settings and the find
// dialog are units of their own; this header brings them along for the viewer's callers.

#include "dialogs/FindDialog.h"
#include "dialogs/PrintLayout.h"
#include "dialogs/PrinterSettings.h"
#include "dialogs/ViewerText.h"
#include "foundation/QvSettings.h"
#include "foundation/WinUtils.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QPoint>
#include <QString>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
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

// What the viewer shows and how.
struct TShowTextOptions
{
    QString Title;
    QString TextFile;
    // The section buttons' hints and the marker text that starts a section.
    QString PrevSectionHint;
    QString NextSectionHint;
    QString SectionMarker;
    // The same for errors.
    QString PrevErrorHint;
    QString NextErrorHint;
    QString ErrorMarker;
    // The open dialog's filter, "Text|*.txt;*.log|All|*.*".
    QString Filter;
    // Where the window goes unless its position came from the settings file; a negative coordinate centres it,
    // and (0, -1) for a new viewer leaves its window settings unread.
    QPoint Pos{-1, -1};
    // 1-based line to go to; anything outside 1 .. line count - 1 goes to the end.
    int Line = -1;
    TShowDlgType DlgType = stShow;
    TShowDlgButtons Buttons;
    // 0 for automatic.
    int CodePage = 0;
    // The printer settings to use; none keeps the viewer's own.
    std::optional<TPrinterSettings> PrtSettings;
};

// ---- The viewer ------------------------------------------------------------------------------------------------

class TShowTextDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShowTextDialog(QWidget* Parent = nullptr);
    // Writes the window settings back to [View] of the file LoadViewSettings read them from.
    ~TShowTextDialog() override;

    // Shows Options.TextFile, modal or modeless. A visible viewer only loads the file. A missing file gives an
    // error box and the viewer is not shown.
    void Execute(const TShowTextOptions& Options);
    // Everything Execute does before the window is shown; false when the file is missing (the error box was
    // shown). For a visible viewer it loads the file and returns false. Show the window afterwards with show()
    // or exec().
    bool Setup(const TShowTextOptions& Options);
    // Execute with the parameters one by one: PrevCap1/NextCap1/SrchText1 are the section hints and marker,
    // PrevCap2/NextCap2/SrchText2 those of errors.
    void Execute(const QString& Title, const QString& TextDatei, const QString& PrevCap1, const QString& NextCap1,
                 const QString& SrchText1, const QString& PrevCap2, const QString& NextCap2, const QString& SrchText2,
                 const QString& Filter, const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                 int CodePage);
    void Execute(const QString& Title, const QString& TextDatei, const QString& PrevCap1, const QString& NextCap1,
                 const QString& SrchText1, const QString& PrevCap2, const QString& NextCap2, const QString& SrchText2,
                 const QString& Filter, const QPoint& APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                 const TPrinterSettings& PrtSettings, int CodePage);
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

// Shows Options.TextFile in the program's viewer, made on first use (with its window settings from the viewer
// ini file unless Options.Pos is (0, -1)). A modal viewer is freed after its run; a modeless one stays and is
// reused.
void ShowTextFile(const TShowTextOptions& Options);
// The same with the parameters one by one (see TShowTextDialog::Execute).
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
