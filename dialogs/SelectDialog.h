#pragma once

// The choice dialog: a question with one push button per answer (in rows of three, aligned right), a Cancel
// button and an optional check box whose state comes back with the answer.

#include "foundation/QvSettings.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QStyle>

class QCheckBox;
class QLabel;
class QPushButton;

// The kind of message, which picks the icon.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The bit of a result (and of PreSelection) that carries the check box's state.
constexpr int SelectOptionChecked = 256;

// The style's standard icon for a kind of dialog (information for mtInformation and mtCustom).
QStyle::StandardPixmap MsgDlgTypePixmap(TMsgDlgType DlgType);

class TSelectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectDialog(QWidget* Parent = nullptr);

    // Shows the dialog modally and returns the index of the chosen answer, plus 256 when the check box is
    // ticked; -1 when the user cancels (Cancel button, Escape or closing the window).
    //   APos: top-left corner on the screen; a negative coordinate centres the dialog on the main window.
    //   ACaption: message text, lines separated by CR LF, shown in the font style ACaptionFormat.
    //   AButtons: the answers in order; answer i gives result i.
    //   AOption: caption of the check box; empty hides it.
    //   ButtonWidth: width of every button (0: 105).
    //   PreSelection: above 0, its low byte is the index of the focused button and bit 8 (256) ticks the
    //   check box; 0 focuses the first answer; a negative value focuses Cancel. An index above the number
    //   of answers focuses Cancel as well.
    //   DefaultButton: caption of the Cancel button; empty for the translated "Cancel".
    int Execute(const QPoint& APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                TFontStyles ACaptionFormat, const QStringList& AButtons, const QString& AOption, int ButtonWidth,
                int PreSelection, const QString& DefaultButton);

    // Everything Execute does before the dialog is shown: buttons, icon, check box, size, focus and place.
    void Setup(const QPoint& APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
               TFontStyles ACaptionFormat, const QStringList& AButtons, const QString& AOption, int ButtonWidth,
               int PreSelection, const QString& DefaultButton);
    // The result after the dialog was closed, as Execute returns it.
    int Collect() const;
    // Frees the buttons that Setup made.
    void ClearButtons();

    // The button that gets the focus when the dialog shows; nullptr while a screen reader is active.
    QPushButton* FocusButton() const { return FFocusButton; }

    void reject() override;

    QLabel* imgIcon;
    QCheckBox* cbOption;
    QLabel* stCaption;
    // The answer buttons and, last, the Cancel button.
    QList<QPushButton*> Buttons;
    // Tag of the button that closed the dialog; -1 before any click.
    int Selection = -1;
    bool ActiveScreenReader;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QPushButton* FFocusButton = nullptr;
};

// Shows a choice dialog of its own, centred on the main window, and frees it afterwards; the result is that
// of TSelectDialog::Execute.
int ShowSelectDialog(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType, TFontStyles ACaptionFormat,
                     const QStringList& AButtons, const QString& AOption = QString(), int ButtonWidth = 0,
                     int PreSelection = 0, const QString& DefaultButton = QString());
