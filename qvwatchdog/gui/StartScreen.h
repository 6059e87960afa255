#pragma once

// The splash window of an unattended start: the program's picture and its version, without a frame, centred on
// the primary monitor. It shows without waiting; its owner closes and frees it after a few seconds.

#include <QFrame>
#include <QString>

class QLabel;

namespace QvWatchdog {

class TStartScreen : public QFrame
{
    Q_OBJECT

public:
    explicit TStartScreen(QWidget* Parent = nullptr);

    // Shows the window with VersInfo under the picture and returns at once.
    void ShowMsg(const QString& VersInfo);

    QLabel* imgPicture; // the program's icon
    QLabel* lblVers;
};

} // namespace QvWatchdog
