#pragma once

// The multi-line text input.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The lines of an edit field's text (lines separated by LF): an empty last line, the place after a final line
// break, is no line of its own, so an empty text has no lines.
QStringList MemoLines(const QString& PlainText);
// The client width of the memo dialog for a widest line of WidestLine pixels: that width plus a tenth when the
// client is narrower, but at most half the work area's width.
int MemoClientWidth(int ClientWidth, int WidestLine, int WorkAreaWidth);

class TMemoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TMemoDialog(QWidget* Parent = nullptr);

    // Shows the dialog; on OK AText becomes the edited text and the result is true. With UseCommaText, AText
    // is comma text whose entries are shown one per line, and the lines go back as comma text; otherwise
    // AText is shown as it is and comes back as the lines, each ended by CR LF.
    bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText, bool UseCommaText);
    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& AText, bool UseCommaText);
    QString Collect(bool UseCommaText) const;

    QWidget* paTop;
    QLabel* Descriptor;
    QPlainTextEdit* Memo;
    QWidget* paBottom;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

// Edits a multi-line text in a dialog of its own (not as comma text); true on OK.
bool EditMemoText(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText);
