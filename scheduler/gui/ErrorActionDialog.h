#pragma once

// The dialog "Subsequent action": the classes of errors of a backup run after which the action that ends a
// task or shortcut (shut down, restart, ...) is not performed, as a bit mask. Callers write the mask into the
// command line they build as "/erractions:<mask>".
//
// The mask's bits are those of scheduler/ErrorActions.h, one box each, in their order.
//
// Setup fills the dialog from a mask, Collect reads the mask back; Execute places the dialog, shows it and
// changes the mask only on OK.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;

class TErrorActionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TErrorActionDialog(QWidget* Parent = nullptr);

    // SubAction: the text of the subsequent action, e.g. "Shutdown"; CheckMask: the bits whose boxes are checked.
    void Setup(const QString& SubAction, int CheckMask);
    // The values of the checked boxes; bits that have no box are not kept.
    int Collect() const;
    // APos: the dialog's top-left corner on the screen (a negative coordinate centres it). True on OK, with
    // CheckMask then set; on Cancel CheckMask is left as it was.
    bool Execute(const QPoint& APos, const QString& SubAction, int& CheckMask);

    QGroupBox* gbSettings;
    // The boxes of bits 0 to 4: cbErr1, cbErr2, cbErr4, cbErr8, cbErr16.
    std::array<QCheckBox*, 5> cbErr{};
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

// Edits CheckMask in a dialog of its own; true on OK.
bool EditErrorActions(const QPoint& APos, const QString& SubAction, int& CheckMask);
