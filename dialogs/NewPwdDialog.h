#pragma once

// The dialog that asks for a new password: a masked field, optionally a repeat field and a button that shows
// the text, a minimum length, and a quality bar that rates the password while it is typed.
//
// Passwords given as 8-bit strings (QByteArray) are UTF-8 bytes.

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QToolButton;

// Paints the quality bar into Rect: a gradient from StartColor over MiddleColor (at the middle) to EndColor,
// covered with Background from Q percent of the width on, a black frame, and "Q%" centred on the middle.
void DrawQualityBar(QPainter& Canvas, const QRect& Rect, int Q, const QColor& StartColor, const QColor& MiddleColor,
                    const QColor& EndColor, const QColor& Background);

class TNewPwdDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TNewPwdDialog(QWidget* Parent = nullptr);

    // Shows the dialog modally at APos (a negative coordinate centres it on the main window). Confirm asks for
    // the password twice; Show offers the button that shows the text and fills both fields with Pwd. With
    // Confirm, OK closes only when both fields agree and the text is empty or at least MinLen characters
    // long. On OK Pwd receives the text and the result is true; otherwise Pwd stays as it was.
    bool Execute(const QPoint& APos, const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen);
    bool Execute(const QPoint& APos, const QString& Title, QByteArray& Pwd, bool Confirm, bool Show, int MinLen);
    bool Execute(const QString& Title, QString& Pwd, bool Confirm, bool Show, int MinLen);
    bool Execute(const QString& Title, QByteArray& Pwd, bool Confirm, bool Show, int MinLen);

    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Title, const QString& Pwd, bool Confirm, bool Show, int MinLen);
    // Reads the dialog back after it was closed with Result, as Execute does.
    bool Collect(int Result, QString& Pwd) const;

    // Redraws the quality bar for the text of edtPwd.
    void UpdateQuality();
    // The rating the bar shows: the password's quality, or 0 while the text is shorter than the minimum.
    int Quality() const { return FQuality; }

    // With OK and the repeat field in use, closes only for an acceptable password (see Execute); otherwise
    // it tells the user why and focuses the field to correct.
    void done(int Result) override;
    void reject() override;

    QWidget* paPwd;
    QLineEdit* edtPwd;
    QToolButton* btnShow;
    QWidget* paConfirm;
    QLineEdit* edtRepPwd;
    QWidget* paBottom;
    QLabel* imgBar;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void LayoutPanels();

    bool FConf = false;
    // The design height of paConfirm.
    int hgt;
    int FMinLen = 0;
    int FQuality = 0;
};

// Create a new-password dialog, run Execute and free it again.
bool InputNewPassword(const QPoint& APos, const QString& Title, QByteArray& Pwd, bool Confirm, bool Show, int MinLen);
// Minimum length 8, no repeat field, no show button.
bool InputNewPassword(const QPoint& APos, const QString& Title, QByteArray& Pwd);
// The starter's short form: minimum length 8, no repeat field, no show button, centred.
bool InputNewPassword(const QString& Title, QString& Pwd);
