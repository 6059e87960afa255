#pragma once

// The dialog that asks for an existing password: a prompt, one masked field with a paste button, optionally
// a Skip button and a choice of the AES key length.
//
// Passwords given as 8-bit strings (QByteArray) are UTF-8 bytes, so every character the user can type
// reaches the key derivation unchanged.

#include "foundation/ShowMessageDlg.h"

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The AES key length chosen in the dialog.
constexpr int EncModeAuto = 0;
constexpr int EncMode128 = 1;
constexpr int EncMode256 = 3;

// Shows the text hint of Control (for an edit field, when it has one) or else its hint in a box of the kind
// mdtCustom; nothing when it has neither. The password dialogs call it for F11.
void ShowControlHint(const QWidget* Control);

class TPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TPasswordDialog(QWidget* Parent = nullptr);

    // Shows the dialog modally at APos (a negative coordinate centres it on the main window) and returns
    // mrOK, mrCancel or mrYes (Skip, shown only with Skip). Pwd and EncMode change only on mrOK; EncMode
    // presets the key-length group and receives the choice (EncModeAuto, EncMode128, EncMode256) only with Enc,
    // which shows the group.
    TModalResult Execute(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                         QString& Pwd, int& EncMode);
    // The same with the password as UTF-8 bytes; without the key-length group (Enc is ignored).
    TModalResult Execute(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                         QByteArray& Pwd, int& EncMode);
    // Without Skip and without the key-length group; the second one centred.
    TModalResult Execute(const QPoint& APos, const QString& Title, const QString& Prompt, QByteArray& Pwd);
    TModalResult Execute(const QString& Title, const QString& Prompt, QByteArray& Pwd);

    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc, int EncMode);
    // Reads the dialog back after it was closed with Result, as Execute does.
    void Collect(TModalResult Result, QString& Pwd, int& EncMode) const;

    void reject() override;

    QWidget* pnTop;
    QLabel* lblPrompt;
    QWidget* pnInput;
    QLineEdit* edtPwd;
    QToolButton* bbPaste;
    QGroupBox* gbEncrypt;
    QRadioButton* rbEncAuto;
    QRadioButton* rbEnc128;
    QRadioButton* rbEnc256;
    QWidget* pnBottom;
    QPushButton* btnSkip;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The design height of gbEncrypt.
    int Hgt;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayoutPanels();

    bool FEnc = false;
};

// Create a password dialog, run Execute and free it again.
TModalResult InputPassword(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                           QString& Pwd, int& EncMode);
TModalResult InputPassword(const QPoint& APos, const QString& Title, const QString& Prompt, bool Skip, bool Enc,
                           QByteArray& Pwd, int& EncMode);
// Centred, without the key-length group.
TModalResult InputPassword(const QString& Title, const QString& Prompt, bool Skip, QByteArray& Pwd);
// The starter's short form: without Skip and without the key-length group; true exactly for OK.
bool InputPassword(const QPoint& APos, const QString& Title, const QString& Prompt, QString& Pwd);
