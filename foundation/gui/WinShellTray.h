#pragma once

#include <QIcon>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QObject;

// The notification-area icon of the programs, one QSystemTrayIcon per owner object and identifier. The
// icon is a child of its owner and goes with it. Where the desktop has no notification area the icon is
// not added (AddTrayIconEx returns false), and the caller keeps its window in the task bar.
//
// The owner's callback message becomes a callback for the icon's activations (Trigger for the left
// button, Context for the right one). The balloon is a desktop notification; the sound switch has no
// counterpart there and is accepted only. Texts are cut to the original limits: tip 127 characters,
// balloon title 63, balloon text 255.

using TTrayCallback = std::function<void(QSystemTrayIcon::ActivationReason)>;

// Adds the icon for (Wnd, ID); false when one exists already or there is no notification area. With a
// non-empty InfoTitle a balloon shows InfoText with BalloonIcon, else with Icon, and the information
// symbol when neither is set.
bool AddTrayIconEx(QObject* Wnd, unsigned ID, const TTrayCallback& Callback, const QIcon& Icon,
                   const QIcon& BalloonIcon, const QString& InfoTitle, const QString& InfoText, const QString& Tip,
                   bool Sound);
bool AddTrayIcon(QObject* Wnd, unsigned ID, const TTrayCallback& Callback, const QIcon& Icon, const QString& InfoTitle,
                 const QString& InfoText, const QString& Tip, bool Sound);
// The modifications change only what they are given (a null icon or an empty tip stays as it was); false
// when there is no such icon.
bool SetTrayIconTip(QObject* Wnd, unsigned ID, const QString& Tip, bool Sound);
bool ModifyTrayIcon(QObject* Wnd, unsigned ID, const QIcon& Icon, const QString& Tip, bool Sound);
bool SetTrayIcon(QObject* Wnd, unsigned ID, const QIcon& Icon, bool Sound);
bool DeleteTrayIcon(QObject* Wnd, unsigned ID);

// The icon added for (Wnd, ID), for a context menu; nullptr when there is none.
QSystemTrayIcon* FindTrayIcon(QObject* Wnd, unsigned ID);

// Tests: whether a notification area is there; nullopt asks the desktop again.
void OverrideTrayAvailable(std::optional<bool> Available);

// The task bar's edge (left 0, top 1, right 2, bottom 3) and rectangle on the primary screen: the widest
// strip of the screen that the work area leaves out; edge -1 and an empty rectangle when there is none.
struct TTaskbarPos
{
    int Edge = -1;
    QRect Rect;
};
void GetTaskbarPosition(TTaskbarPos& Pos);
TTaskbarPos TaskbarPositionFromGeometry(const QRect& Screen, const QRect& Available);
