#pragma once

// The dialog "Advanced Schedule Options": edits a TAdvancedSettings record (scheduler/AdvancedSettings.h).
// Numbers of minutes are shown in the largest unit that holds them whole: the repetition in hours or minutes,
// the run-time limit in days, hours or minutes.
//
// Setup fills the dialog from a record, Collect writes it back; Execute shows the dialog between the two and
// changes the record only on OK.

#include "scheduler/AdvancedSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QWidget;

class TAdvancedScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TAdvancedScheduleDialog(QWidget* Parent = nullptr);

    void Setup(const TAdvancedSettings& AdvSet);
    // Writes the dialog's values into AdvSet; the end date only while the expiry is checked.
    void Collect(TAdvancedSettings& AdvSet) const;
    // True on OK, AdvSet then holding the edited values; on Cancel AdvSet is left as it was.
    bool Execute(TAdvancedSettings& AdvSet);

    // The items of the unit combos.
    enum TRepUnit { ruHours, ruMinutes };
    enum TLimitUnit { luDays, luHours, luMinutes };

    QCheckBox* cbExpire;
    QDateEdit* dpExpire;
    QTimeEdit* dtExpire;
    QCheckBox* cbRepeat;
    QWidget* paRepeat;
    QLabel* laEvery;
    QSpinBox* edInterval;
    QComboBox* cbRepUnit;
    QLabel* laDuration;
    QSpinBox* edDuration;
    QComboBox* cbDurUnit;
    QCheckBox* cbStopAtEnd;
    QWidget* paLimit;
    QCheckBox* cbLimit;
    QSpinBox* edLimit;
    QComboBox* cbLimitUnit;
    QCheckBox* cbReRun;
    QCheckBox* cbPower;
    QCheckBox* cbOnBatteries;
    QCheckBox* cbWakeUp;
    QCheckBox* cbNetwork;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ExpireClick();
    void RepeatClick();
    void LimitClick();
    void PowerClick();
    void RepUnitChange(QSpinBox* Edit, QComboBox* Unit);
    void LimitUnitChange();
};

// Edits AdvSet in a dialog of its own; true on OK.
bool EditAdvancedSettings(TAdvancedSettings& AdvSet);
