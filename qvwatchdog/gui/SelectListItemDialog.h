#pragma once

// Lets the user pick one entry of a list.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace QvWatchdog {

class TSelectListItemDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectListItemDialog(QWidget* Parent = nullptr);

    // Shows SList modally under the text Desc, with the title Titel, at APos (a negative coordinate centres it
    // on the main window), and returns the index of the entry chosen with OK (or a double click); -1 when
    // nothing was selected or the dialog was closed otherwise.
    int Execute(const QPoint& APos, const QString& Titel, const QString& Desc, const QStringList& SList);
    // Everything Execute does before the dialog is shown; the first entry is selected.
    void Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const QStringList& SList);
    // The index Execute returns for the dialog's exec() code.
    int Collect(int ExecResult) const;

    QLabel* lbDesc;
    QListWidget* lbxStringList;
    QPushButton* btOk;
    QPushButton* btCancel;
};

} // namespace QvWatchdog
