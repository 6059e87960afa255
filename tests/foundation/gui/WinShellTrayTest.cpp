/*
 * Adds, changes and removes tray icons that are looked up by owner object and number, then works
 * out the taskbar's edge from the part of the screen that the work area leaves free. The icon
 * tests need the availability override from the fixture, while the geometry tests do without it.
 * The list of icons outlasts a single call, so each result depends on the calls before it.
 */
#include "foundation/gui/WinShellTray.h"

#include <QCoreApplication>
#include <QPixmap>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each call makes a new pixmap and so a new cache key, by which the tests tell one icon from
// another.
QIcon FilledIcon(Qt::GlobalColor Color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Color);
    return QIcon(pixmap);
}

// The offscreen platform has no notification area; these tests pretend one is there.
class WinShellTrayTest : public ::testing::Test
{
protected:
    void SetUp() override { OverrideTrayAvailable(true); }
    void TearDown() override
    {
        OverrideTrayAvailable(std::nullopt);
        // Objects given to deleteLater wait for an event loop, and these tests run none; sending
        // the events here keeps such objects from reaching the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(WinShellTrayTest, IconsAreKeyedByOwnerAndIdAndTextsAreCut)
{
    QObject owner, other;
    const QString longTip(200, u't');
    ASSERT_TRUE(AddTrayIcon(&owner, 2, nullptr, FilledIcon(Qt::red), QStringLiteral("Watchdog"),
                            QStringLiteral("monitors"), longTip, false));
    // The same owner and number are refused and the first icon keeps its tip, while the next call
    // may use number 2 again for another owner.
    EXPECT_FALSE(AddTrayIcon(&owner, 2, nullptr, QIcon(), QString(), QString(), QStringLiteral("again"), false));
    ASSERT_TRUE(AddTrayIcon(&other, 2, nullptr, QIcon(), QString(), QString(), QStringLiteral("other"), false));

    QSystemTrayIcon* icon = FindTrayIcon(&owner, 2);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), longTip.left(127));
    EXPECT_EQ(FindTrayIcon(&other, 2)->toolTip(), QStringLiteral("other"));
    EXPECT_EQ(FindTrayIcon(&owner, 3), nullptr);

    // An empty tip or a null icon changes nothing.
    const qint64 redKey = icon->icon().cacheKey();
    // True means that the icon was found, not that something changed; after the deletion below the
    // same kind of call gives false.
    EXPECT_TRUE(SetTrayIcon(&owner, 2, QIcon(), true));
    EXPECT_TRUE(SetTrayIconTip(&owner, 2, QString(), true));
    EXPECT_EQ(icon->icon().cacheKey(), redKey);
    EXPECT_EQ(icon->toolTip(), longTip.left(127));
    EXPECT_TRUE(ModifyTrayIcon(&owner, 2, FilledIcon(Qt::green), QStringLiteral("new tip"), false));
    EXPECT_NE(icon->icon().cacheKey(), redKey);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("new tip"));

    EXPECT_TRUE(DeleteTrayIcon(&owner, 2));
    EXPECT_FALSE(DeleteTrayIcon(&owner, 2));
    EXPECT_FALSE(SetTrayIconTip(&owner, 2, QStringLiteral("tip"), false));
    EXPECT_NE(FindTrayIcon(&other, 2), nullptr);
}

TEST_F(WinShellTrayTest, IconsGoWithTheirOwnerAndActivationsReachTheCallback)
{
    // On the heap, so that the owner can be destroyed in the middle of the test.
    auto owner = std::make_unique<QObject>();
    QSystemTrayIcon::ActivationReason seen = QSystemTrayIcon::Unknown;
    ASSERT_TRUE(AddTrayIcon(
        owner.get(), 1, [&](QSystemTrayIcon::ActivationReason r) { seen = r; }, QIcon(), QString(), QString(),
        QString(), false));
    // Emitted by hand in place of a click; seen starts as Unknown, so Context can only have come
    // through the callback.
    Q_EMIT FindTrayIcon(owner.get(), 1)->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(seen, QSystemTrayIcon::Context);

    // Kept only as a key for the look-up; the object behind it no longer exists after the reset.
    QObject* const gone = owner.get();
    owner.reset();
    EXPECT_EQ(FindTrayIcon(gone, 1), nullptr);
    EXPECT_FALSE(ModifyTrayIcon(gone, 1, QIcon(), QStringLiteral("tip"), false));
}

TEST_F(WinShellTrayTest, NoNotificationAreaAddsNothing)
{
    OverrideTrayAvailable(false);
    QObject owner;
    EXPECT_FALSE(AddTrayIcon(&owner, 1, nullptr, QIcon(), QString(), QString(), QStringLiteral("tip"), false));
    EXPECT_EQ(FindTrayIcon(&owner, 1), nullptr);
}

TEST(TaskbarPositionTest, TheWidestStripLeftOutOfTheWorkAreaIsTheTaskbar)
{
    const QRect screen(0, 0, 1920, 1080);
    struct Case
    {
        QRect available;
        int edge;
        QRect bar;
    };
    // Edges are 0 left, 1 top, 2 right, 3 bottom and -1 none. A work area 1040 high on a screen of
    // 1080 leaves 40 at the bottom, so the bar starts at y = 1040. The bar always spans the full
    // screen side: with 70 free on the left and 27 on top it is 70 x 1080, not 70 x 1053.
    const Case cases[] = {
        {QRect(0, 0, 1920, 1040), 3, QRect(0, 1040, 1920, 40)},
        {QRect(48, 0, 1872, 1080), 0, QRect(0, 0, 48, 1080)},
        {QRect(0, 27, 1920, 1053), 1, QRect(0, 0, 1920, 27)},
        {QRect(0, 0, 1870, 1080), 2, QRect(1870, 0, 50, 1080)},
        {QRect(70, 27, 1850, 1053), 0, QRect(0, 0, 70, 1080)}, // a dock beats a thin top bar
        {screen, -1, QRect()},
    };
    for (const Case& c : cases) {
        const TTaskbarPos pos = TaskbarPositionFromGeometry(screen, c.available);
        EXPECT_EQ(pos.Edge, c.edge) << c.edge;
        EXPECT_EQ(pos.Rect, c.bar) << c.edge;
    }
    TTaskbarPos pos;
    // A value that no edge has, so the -1 below must have been written by the call.
    pos.Edge = 7;
    GetTaskbarPosition(pos); // the offscreen screen has no panels
    EXPECT_EQ(pos.Edge, -1);
}

} // namespace
