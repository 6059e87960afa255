/*
 * Keeps a table of tray icons keyed by owner object and identifier, and works out from screen
 * geometry where the task bar lies. Adding creates an icon and records it; modifying and deleting
 * look it up through FindTrayIcon, which also drops an entry whose icon has been destroyed. The
 * table owns nothing: an icon lives until DeleteTrayIcon or until its owner goes.
 */
#include "foundation/gui/WinShellTray.h"

#include <QGuiApplication>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QScreen>

namespace {

constexpr int TipLength = 127;
constexpr int InfoTitleLength = 63;
constexpr int InfoTextLength = 255;

using TTrayKey = QPair<const QObject*, unsigned>;

// The key's owner pointer is only compared: an icon that went with its owner leaves a null QPointer,
// which counts as no icon.
QHash<TTrayKey, QPointer<QSystemTrayIcon>>& Icons()
{
    static QHash<TTrayKey, QPointer<QSystemTrayIcon>> icons;
    return icons;
}

std::optional<bool>& AvailableOverride()
{
    static std::optional<bool> available;
    return available;
}

bool TrayAvailable()
{
    return AvailableOverride().value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

} // namespace

QSystemTrayIcon* FindTrayIcon(QObject* Wnd, unsigned ID)
{
    auto& icons = Icons();
    const auto it = icons.find(TTrayKey(Wnd, ID));
    if (it == icons.end())
        return nullptr;
    // Erasing the dead entry lets a new owner that happens to reuse the address add an icon under
    // the same ID.
    if (it->isNull()) {
        icons.erase(it);
        return nullptr;
    }
    return it->data();
}

bool AddTrayIconEx(QObject* Wnd, unsigned ID, const TTrayCallback& Callback, const QIcon& Icon,
                   const QIcon& BalloonIcon, const QString& InfoTitle, const QString& InfoText, const QString& Tip,
                   bool /*Sound*/)
{
    if (FindTrayIcon(Wnd, ID) != nullptr || !TrayAvailable())
        return false;
    auto* icon = new QSystemTrayIcon(Wnd);
    Icons().insert(TTrayKey(Wnd, ID), icon);
    // An empty std::function would throw when called, so it is not connected.
    if (Callback)
        QObject::connect(icon, &QSystemTrayIcon::activated, icon, Callback);
    if (!Icon.isNull())
        icon->setIcon(Icon);
    if (!Tip.isEmpty())
        icon->setToolTip(Tip.left(TipLength));
    // showMessage has no effect on a hidden icon, so the icon is shown before the balloon is asked
    // for.
    icon->show();
    if (!InfoTitle.isEmpty()) {
        const QString title = InfoTitle.left(InfoTitleLength);
        const QString text = InfoText.left(InfoTextLength);
        const QIcon& balloon = BalloonIcon.isNull() ? Icon : BalloonIcon;
        if (balloon.isNull())
            icon->showMessage(title, text, QSystemTrayIcon::Information);
        else
            icon->showMessage(title, text, balloon);
    }
    return true;
}

bool AddTrayIcon(QObject* Wnd, unsigned ID, const TTrayCallback& Callback, const QIcon& Icon, const QString& InfoTitle,
                 const QString& InfoText, const QString& Tip, bool Sound)
{
    return AddTrayIconEx(Wnd, ID, Callback, Icon, QIcon(), InfoTitle, InfoText, Tip, Sound);
}

// True tells only that the icon exists, not that anything changed.
bool ModifyTrayIcon(QObject* Wnd, unsigned ID, const QIcon& Icon, const QString& Tip, bool /*Sound*/)
{
    QSystemTrayIcon* icon = FindTrayIcon(Wnd, ID);
    if (icon == nullptr)
        return false;
    if (!Icon.isNull())
        icon->setIcon(Icon);
    if (!Tip.isEmpty())
        icon->setToolTip(Tip.left(TipLength));
    return true;
}

bool SetTrayIconTip(QObject* Wnd, unsigned ID, const QString& Tip, bool Sound)
{
    return ModifyTrayIcon(Wnd, ID, QIcon(), Tip, Sound);
}

bool SetTrayIcon(QObject* Wnd, unsigned ID, const QIcon& Icon, bool Sound)
{
    return ModifyTrayIcon(Wnd, ID, Icon, QString(), Sound);
}

bool DeleteTrayIcon(QObject* Wnd, unsigned ID)
{
    QSystemTrayIcon* icon = FindTrayIcon(Wnd, ID);
    if (icon == nullptr)
        return false;
    // Removed at once, not when the deferred deletion runs, so the same key can be added again
    // straight away.
    Icons().remove(TTrayKey(Wnd, ID));
    icon->hide();
    // The call may come from the icon's own activation callback.
    icon->deleteLater();
    return true;
}

void OverrideTrayAvailable(std::optional<bool> Available)
{
    AvailableOverride() = Available;
}

TTaskbarPos TaskbarPositionFromGeometry(const QRect& Screen, const QRect& Available)
{
    TTaskbarPos pos;
    if (Available == Screen || !Available.isValid())
        return pos;
    // The order left, top, right, bottom matches the Edge numbers. QRect::right() and bottom() are
    // the last pixel inside, hence the + 1: a 1920x1080 screen with a 1920x1040 work area, both at
    // (0, 0), gives the bottom strip QRect(0, 1040, 1920, 40).
    const QRect strips[4] = {
        QRect(Screen.left(), Screen.top(), Available.left() - Screen.left(), Screen.height()),
        QRect(Screen.left(), Screen.top(), Screen.width(), Available.top() - Screen.top()),
        QRect(Available.right() + 1, Screen.top(), Screen.right() - Available.right(), Screen.height()),
        QRect(Screen.left(), Available.bottom() + 1, Screen.width(), Screen.bottom() - Available.bottom()),
    };
    qint64 best = 0;
    for (int edge = 0; edge < 4; ++edge) {
        // A strip of zero width or height is invalid and counts as 0. Area decides, not thickness:
        // 40x1080 on the left (43200) beats 1920x20 on top (38400). On a tie the earlier edge
        // stays, since only a larger area replaces it.
        const qint64 area = strips[edge].isValid() ? qint64(strips[edge].width()) * strips[edge].height() : 0;
        if (area > best) {
            best = area;
            pos.Edge = edge;
            pos.Rect = strips[edge];
        }
    }
    return pos;
}

void GetTaskbarPosition(TTaskbarPos& Pos)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    Pos = screen != nullptr ? TaskbarPositionFromGeometry(screen->geometry(), screen->availableGeometry())
                            : TTaskbarPos();
}
