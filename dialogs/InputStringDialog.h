#pragma once

// The plain one-line text input.

#include <QDialog>
#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TInputStringDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TInputStringDialog(QWidget* Parent = nullptr);

    // Shows the dialog; on OK AText becomes the entered text and the result is true. Titel replaces the
    // caption "Edit text" when it is not empty; Desc is the text above the field and its hint.
    bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText);
    // Everything Execute does before the dialog is shown.
    void Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& AText);
    QString Collect() const;

    QLabel* Descriptor;
    QLineEdit* TextFeld;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    int defWidth;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void SetClientWidth(int Width);
};

// Asks for a line of text in a dialog of its own; true on OK, when AText holds the new text.
bool InputLine(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText);
