#pragma once

// The text viewer's find dialog: the text to find, whole words, case and direction.

#include <QDialog>
#include <QFlags>
#include <QString>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// How the viewer searches: downward (else upward), whole words only, case-sensitive.
enum TFindOption { frDown = 1, frWholeWord = 2, frMatchCase = 4 };
Q_DECLARE_FLAGS(TFindOptions, TFindOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFindOptions)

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
