#pragma once

// The watchdog's hint window: a warning or notice that shows without waiting for the user, so that the run that
// raised it (a backup run, the timer) goes on. It closes with "Close", Escape or, given a delay, by itself. The
// program keeps one hint window and reuses it for every hint (ShowHintWindow).

#include "dialogs/SelectDialog.h"

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;

namespace QvWatchdog {

// The fixed parts of the hint window's layout.
struct THintMetrics
{
    int TextLeft = 0;   // left edge of the text
    int TextTop = 0;    // top edge of the text
    int IconHeight = 0; // height of the kind's icon
    QSize Button;       // size of the Close button
    int Margin = 0;     // space between text, button and the window's bottom edge
};

// Where the hint's parts go for a text of TextSize; Custom: a hint without icon.
struct THintLayout
{
    QSize Client;   // the window's client size
    int TextHeight; // the text's height, at least as high as the icon (without icon: as its top margin twice)
    QPoint Button;  // top-left corner of the Close button, at the right under the text
};
THintLayout HintLayout(const QSize& TextSize, const THintMetrics& Metrics, bool Custom);

class TfrmShowHint : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmShowHint(QWidget* Parent = nullptr);

    // Shows AHint with the title ATitle and the icon of HintType (none for mtCustom) at APos (a negative
    // coordinate centres it on the main window) and returns at once. Delay > 0: the window closes by itself after
    // Delay seconds; otherwise it stays until the user closes it. An empty AHint shows nothing and leaves an open
    // hint as it is.
    void Execute(const QPoint& APos, TMsgDlgType HintType, const QString& ATitle, const QString& AHint, int Delay);

    // Whether the window will close by itself.
    bool ClosesBySelf() const;

    QLabel* imgIcon;
    QLabel* stInfo;
    QPushButton* btClose;
    QTimer* Timer;
};

// Shows a hint in the program's one hint window, which is made on first use (see TfrmShowHint::Execute).
void ShowHintWindow(const QPoint& APos, TMsgDlgType HintType, const QString& ATitle, int Delay, const QString& AHint);
// The program's hint window; nullptr before the first hint.
TfrmShowHint* HintWindow();
// Frees the hint window; the next hint makes a new one. Runs when the program ends.
void FreeHintWindow();

} // namespace QvWatchdog
