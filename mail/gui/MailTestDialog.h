#pragma once

// The delivery-status dialog "Mail delivery status": shows the outcome of a test mail with its icon and gives
// access to the SMTP protocol log written during the test (show it in the text viewer, delete it).

#include "dialogs/SelectDialog.h"

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;

class TMailTestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TMailTestDialog(QWidget* Parent = nullptr);

    // Shows the text ACaption with the icon of DlgType (none for mtCustom) modally; ALogFile is the protocol
    // log that "Show" and "Delete" work on. Always true.
    bool Execute(const QString& ACaption, const QString& ALogFile, TMsgDlgType DlgType);
    // Everything Execute does before the dialog is shown: icon, text, size and log file.
    void Setup(const QString& ACaption, const QString& ALogFile, TMsgDlgType DlgType);

    // "Show": the log file in the text viewer, at its last line, with the dialog's caption as title.
    void ShowLog();
    // "Delete": when the log file exists, asks beside the button and deletes it on Yes.
    // Both buttons are enabled only while the log file exists.
    void DeleteLog();

    QLabel* imgIcon;
    QLabel* stInfo;
    QGroupBox* gbLog;
    QPushButton* btnShow;
    QPushButton* btnDelete;
    QPushButton* OKBtn;
    // The protocol log's file name.
    QString lfn;

private:
    // "Show" and "Delete" only while there is a log file.
    void UpdateLogButtons();
};

// Shows the outcome of a test mail in a delivery-status dialog of its own; always true.
bool ShowMailStatus(const QString& ACaption, const QString& ALogFile, TMsgDlgType DlgType);
