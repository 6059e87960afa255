#pragma once

// The one-line text input with a history drop-down and a character table button. Its history comes either
// from the caller's list (InputText) or from an ini section (LoadFromIni), which is written back when the
// dialog goes.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// The width of a one-line input dialog: the design width, or the text's width plus a margin of 20 when that
// is larger.
int InputClientWidth(int DesignWidth, int TextWidth);

// Whether a character picked from the character table goes into a one-line text: not character 0 (nothing
// picked) and no control character, which would break a name or a path into pieces nobody can see.
bool IsInsertableChar(QChar C);

class TInputTextDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TInputTextDialog(QWidget* Parent = nullptr);
    // Saves the entries to the ini section given by LoadFromIni.
    ~TInputTextDialog() override;

    // Shows the dialog and returns true on OK; AText then holds the entered text, which also went to the top
    // of the history. Otherwise AText stays as it was.
    //   Titel: the caption ("Edit text" when empty); Desc: the text above the field and its hint;
    //   ShowTable: whether "Character table" is shown; AFontName: the field's font (unchanged when empty).
    bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable,
                 const QString& AFontName, QString& AText);
    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable, const QString& AFontName,
               const QString& AText);
    // After OK: the entered text, put at the top of the history.
    QString Collect();

    // Loads the history from the section AIniSection of the file AIniName when both are given; the dialog
    // saves it there again when it is destroyed.
    void LoadFromIni(const QString& AIniName, const QString& AIniSection);
    // The history shown in the drop-down: replaced by Entries (sorted without regard to case when Sorted).
    void SetHistory(const QStringList& Entries, bool Sorted);
    QStringList History() const;

    // Picks a character from the character table and appends it to the text.
    void InsertCharacter();

    QLabel* Descriptor;
    QComboBox* TextFeld;
    QPushButton* CharTabBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QString FIniName;
    QString FIniSection;
    int defWidth;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void SetClientWidth(int Width);
    void UpdateComboStyle();
};

// Asks for a line of text. With a HistList, the drop-down shows a copy of it (sorted when Sorted) and, on OK,
// the list becomes the drop-down's entries with the new text at the top. True on OK; otherwise AText and
// HistList stay as they were.
bool InputText(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable, const QString& AFontName,
               QStringList* HistList, bool Sorted, QString& AText);
// The same without history and with the standard font.
bool InputText(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable, QString& AText);
