#include "foundation/gui/WinUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QRect WorkArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(WinUtilsGui, CornerPositionsOnTheScreen)
{
    QWidget window;
    window.setGeometry(100, 50, 300, 200);
    QFrame panel(&window);
    panel.setGeometry(5, 6, 200, 150);
    QPushButton button(&panel);
    button.setGeometry(10, 20, 80, 25);
    const QPoint origin = window.mapToGlobal(QPoint(0, 0)) + QPoint(5, 6);

    EXPECT_EQ(TopLeftPos(&button), origin + QPoint(10, 20));
    EXPECT_EQ(TopRightPos(&button), origin + QPoint(90, 20));
    EXPECT_EQ(BottomLeftPos(&button), origin + QPoint(10, 45));
    EXPECT_EQ(BottomRightPos(&button), origin + QPoint(90, 45));
    EXPECT_EQ(BottomLeftPosOffset(&button, QPoint(0, 2)), origin + QPoint(10, 47));
    EXPECT_EQ(TopRightPosOffset(&button, QPoint(3, -1)), origin + QPoint(93, 19));
    EXPECT_EQ(BottomLeftPosXY(&button, 5, 6), origin + QPoint(15, 51));

    // Without a parent a control gives its own coordinates; so does a window that has an owner.
    QWidget alone;
    alone.move(7, 8);
    EXPECT_EQ(TopLeftPos(&alone), QPoint(7, 8));
    QDialog owned(&window);
    owned.setGeometry(400, 300, 120, 60);
    EXPECT_EQ(TopLeftPos(&owned), owned.pos());
    EXPECT_EQ(BottomRightPos(&owned), owned.pos() + QPoint(120, 60));
}

TEST(WinUtilsGui, PlaceFormAtAPointOrCentred)
{
    const QRect area = WorkArea();
    QWidget form;
    form.resize(200, 100);

    PlaceFormAt(&form, area.topLeft() + QPoint(10, 20));
    EXPECT_EQ(form.pos(), area.topLeft() + QPoint(10, 20));

    // With AtBottom the point is the bottom edge.
    PlaceFormAt(&form, area.topLeft() + QPoint(10, 300), true);
    EXPECT_EQ(form.pos(), area.topLeft() + QPoint(10, 200));

    // Near the right and bottom edges the form is pulled in, keeping the margins.
    PlaceFormAt(&form, QPoint(area.x() + area.width() - 50, area.y() + area.height() - 10));
    EXPECT_EQ(form.pos(), QPoint(area.x() + area.width() - 200 - 20, area.y() + area.height() - 100 - 30));

    // One negative coordinate is enough to centre; with no window shown, on the work area.
    PlaceFormAt(&form, QPoint(-1, 100));
    EXPECT_EQ(form.pos(), QPoint(area.x() + (area.width() - 200) / 2, area.y() + (area.height() - 100) / 2));

    // A visible owner is centred on.
    QWidget owner;
    owner.setGeometry(area.x() + 100, area.y() + 100, 400, 300);
    owner.show();
    QDialog dialog(&owner);
    dialog.resize(200, 100);
    PlaceFormAt(&dialog, QPoint(-1, -1));
    const QRect frame = owner.frameGeometry();
    EXPECT_EQ(dialog.pos(), frame.topLeft() + QPoint((frame.width() - 200) / 2, (frame.height() - 100) / 2));
}

TEST(WinUtilsGui, KeepFormInWorkArea)
{
    const QRect area = WorkArea();
    QWidget form;
    form.setGeometry(area.x() + area.width() - 10, area.y() - 40, 200, 100);
    KeepFormInWorkArea(&form);
    EXPECT_EQ(form.pos(), QPoint(area.x() + area.width() - 220, area.y() + 20));
}

// A window's position taken from its settings and saved again at its end is the same position, also when the
// window was created before it was restored (its client area placed there) and when the saved position lies
// outside the work area (it comes back inside and stays there from then on).
TEST(WinUtilsGui, RestoredPositionIsSavedAsItWasRestored)
{
    const QRect area = WorkArea();
    const QSize size(300, 200);
    struct TCase
    {
        const char* Name;
        QPoint Saved;
        bool CreatedFirst;
    };
    const TCase cases[] = {
        {"inside", area.topLeft() + QPoint(40, 60), false},
        {"inside, window created first", area.topLeft() + QPoint(40, 60), true},
        {"above and left of the screen", area.topLeft() + QPoint(-3, -120), true},
        {"beyond the bottom right", area.bottomRight() - QPoint(10, 10), false},
    };
    for (const TCase& c : cases) {
        QPoint saved = c.Saved;
        for (int start = 1; start <= 3; ++start) {
            QWidget form;
            form.resize(size);
            if (c.CreatedFirst)
                form.winId();
            RestoreFormPos(&form, saved);
            // Until the window has its frame, the position it waits for is the one it is saved with.
            const QPoint waiting = SavedFormPos(&form);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.Name;
            QCoreApplication::processEvents();
            const QPoint next = SavedFormPos(&form);
            EXPECT_EQ(form.frameGeometry().topLeft(), next) << c.Name << " start " << start;
            EXPECT_EQ(next, waiting) << c.Name << " start " << start;
            EXPECT_TRUE(area.contains(form.frameGeometry())) << c.Name << " start " << start;
            if (start > 1) {
                EXPECT_EQ(next, saved) << c.Name << " start " << start;
            }
            saved = next;
        }
        if (area.contains(QRect(c.Saved, size + QSize(WorkAreaMargin, WorkAreaBottomMargin)))) {
            EXPECT_EQ(saved, c.Saved) << c.Name;
        }
    }

    // A window without a position of its own is kept inside where it appears, so its first start is its place.
    QWidget unplaced;
    unplaced.setGeometry(QRect(area.topLeft() - QPoint(50, 50), size));
    KeepFormInWorkAreaWhenShown(&unplaced);
    unplaced.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&unplaced));
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(unplaced.frameGeometry()));
    EXPECT_EQ(SavedFormPos(&unplaced), unplaced.frameGeometry().topLeft());

    // A window that is never shown (an unattended run) keeps the position it was restored to.
    QWidget hidden;
    hidden.resize(size);
    RestoreFormPos(&hidden, area.topLeft() + QPoint(50, 70));
    EXPECT_EQ(SavedFormPos(&hidden), area.topLeft() + QPoint(50, 70));
}

// A box placed at a point is as wide as its caption needs, within the screen; a short caption leaves it as it is.
TEST(WinUtilsGui, PlacedBoxIsWideEnoughForItsCaption)
{
    const QRect area = WorkArea();
    const QString longCaption = QStringLiteral("Scheduled task for mail profile: Sample mail");
    struct TCase
    {
        QString Caption;
        enum { Unsized, Resized, FixedSize } Sizing;
    };
    for (const TCase& c : {TCase{QStringLiteral("Box"), TCase::Resized}, TCase{longCaption, TCase::Resized},
                           TCase{longCaption, TCase::Unsized}, TCase{longCaption, TCase::FixedSize},
                           TCase{longCaption.repeated(20), TCase::Resized}}) {
        QDialog box;
        box.setWindowTitle(c.Caption);
        auto* label = new QLabel(QStringLiteral("Text"), &box);
        label->move(5, 5);
        if (c.Sizing == TCase::Resized)
            box.resize(300, 60);
        if (c.Sizing == TCase::FixedSize)
            box.setFixedSize(300, 60);
        PlaceFormAt(&box, area.topLeft() + QPoint(10, 10));
        QFont bold = box.font();
        bold.setBold(true);
        const int captionWidth = QFontMetrics(bold).horizontalAdvance(c.Caption);
        if (c.Caption.size() < 5) {
            EXPECT_EQ(box.width(), 300);
            continue;
        }
        EXPECT_GT(box.width(), std::min(captionWidth, area.width() / 2)) << c.Caption.size() << " " << c.Sizing;
        EXPECT_LE(box.width(), area.width() - 2 * WorkAreaMargin) << c.Caption.size();
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(box.frameGeometry())) << c.Caption.size();
    }
}

// A window larger than the work area is reduced to it wherever it is placed (restored, placed at a point, centred,
// kept inside), never below the least size of its layout; a window that fits keeps its size.
TEST(WinUtilsGui, PlacedWindowIsFittedToTheWorkArea)
{
    const QRect area = WorkArea();
    struct TCase
    {
        const char* Name;
        QSize Size;
        QSize Least; // of the layout's content
    };
    const TCase cases[] = {
        {"fits", QSize(300, 200), QSize(100, 50)},
        {"wider and taller", area.size() + QSize(400, 300), QSize(100, 50)},
        {"taller only", QSize(300, area.height() + 200), QSize(100, 50)},
        {"least size larger than the area", area.size() + QSize(400, 300), area.size() + QSize(100, 100)},
    };
    enum TPlacing { Restored, AtPoint, Centred, KeptInside };
    for (const TCase& c : cases) {
        for (const TPlacing placing : {Restored, AtPoint, Centred, KeptInside}) {
            QWidget form;
            auto* layout = new QVBoxLayout(&form);
            auto* content = new QFrame;
            content->setMinimumSize(c.Least);
            layout->addWidget(content);
            form.resize(c.Size);
            const QPoint point = area.topLeft() + QPoint(40, 60);
            if (placing == Restored)
                RestoreFormPos(&form, point);
            if (placing == AtPoint)
                PlaceFormAt(&form, point);
            if (placing == Centred)
                PlaceFormAt(&form, QPoint(-1, -1));
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.Name;
            QCoreApplication::processEvents();
            if (placing == KeptInside)
                KeepFormInWorkArea(&form);
            // Before the window has its frame, the room is judged with the frame a window manager usually adds.
            const QSize least = form.minimumSizeHint();
            const QSize frame = form.frameGeometry().size() - form.size();
            const QSize room = area.size() - frame - QSize(2 * WorkAreaMargin, WorkAreaMargin + WorkAreaBottomMargin);
            const auto fitted = [&](int Size, int Room, int Least, int Got) {
                if (Size <= Room)
                    return Got == Size;
                if (Least >= Room)
                    return Got == Least;
                return Got <= Room && Got > Room - 40;
            };
            EXPECT_TRUE(fitted(c.Size.width(), room.width(), least.width(), form.width()))
                << c.Name << " placing " << placing << ": width " << form.width() << " in " << room.width();
            EXPECT_TRUE(fitted(c.Size.height(), room.height(), least.height(), form.height()))
                << c.Name << " placing " << placing << ": height " << form.height() << " in " << room.height();
            if (least.width() + frame.width() <= area.width() && least.height() + frame.height() <= area.height()) {
                EXPECT_TRUE(area.contains(form.frameGeometry())) << c.Name << " placing " << placing;
            }
        }
    }
}

TEST(WinUtilsGui, FitClientToButton)
{
    QWidget form;
    form.resize(500, 400);
    QFrame panel(&form);
    panel.setGeometry(5, 5, 300, 300);
    QPushButton button(&panel);
    button.setGeometry(20, 30, 80, 25);

    FitClientWidthToButton(&form, &button, 8);
    EXPECT_EQ(form.size(), QSize(5 + 20 + 80 + 8, 400));
    FitClientToButton(&form, &button, 5);
    EXPECT_EQ(form.size(), QSize(5 + 20 + 80 + 5, 5 + 30 + 25 + 5));
}

TEST(WinUtilsGui, TextMeasurement)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    ASSERT_LT(metrics.horizontalAdvance(QStringLiteral("i")), metrics.horizontalAdvance(QStringLiteral("W")));

    // The last line counts, even a single character.
    EXPECT_EQ(GetTextSize(QStringLiteral("i\r\nW"), font),
              QSize(metrics.horizontalAdvance(QStringLiteral("W")), 2 * metrics.height()));
    EXPECT_EQ(GetTextSize(QStringLiteral("WW\r\n"), font).height(), 2 * metrics.height());
    EXPECT_EQ(GetTextSize(QString(), font), QSize(0, metrics.height()));
    EXPECT_EQ(GetMaxTextWidth(QStringLiteral("ii\r\nWWW\r\nw"), font),
              metrics.horizontalAdvance(QStringLiteral("WWW")));
    EXPECT_EQ(MaxLineWidth(QStringLiteral("ii\r\nWWW"), metrics), metrics.horizontalAdvance(QStringLiteral("WWW")));
    EXPECT_EQ(GetTextWidth(QStringLiteral("a b"), font), metrics.horizontalAdvance(QStringLiteral("a b")));
    EXPECT_EQ(GetMaxListWidth({}, font), 0);
    EXPECT_EQ(GetMaxListWidth({QStringLiteral("i"), QStringLiteral("WWW"), QStringLiteral("ww")}, font),
              metrics.horizontalAdvance(QStringLiteral("WWW")));
}

// Lines break at the last blank or "/" that fits; the blanks at a break go, those that indent a line stay; a word
// wider than the room breaks between its characters; the text's own line breaks stay.
TEST(WinUtilsGui, WrapTextLines)
{
    const QFontMetrics metrics(QApplication::font());
    struct Case
    {
        const char* Text;
        const char* Room; // the width of this text is the room
        QStringList Lines;
    };
    const Case cases[] = {
        {"aaa bbb ccc", "aaa bbb", {"aaa bbb", "ccc"}},
        {"aaa   aaa", "aaa", {"aaa", "aaa"}},
        {"/usr/local/share/doc", "/usr/local/", {"/usr/local/", "share/doc"}},
        {"see /usr/local/share", "see /usr/local/", {"see /usr/local/", "share"}},
        {"  indented text", "  indented", {"  indented", "text"}},
        {"xxxxxxxx", "xxx", {"xxx", "xxx", "xx"}},
        {"a\r\n\nb", "a b c d e", {"a", "", "b"}},
        {"one two", "one two", {"one two"}},
        {"", "x", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapTextLines(c.Text, metrics, metrics.horizontalAdvance(c.Room)), c.Lines) << c.Text;
}

TEST(WinUtilsGui, StaticTabStopsInTheWholeTree)
{
    QWidget form;
    QLabel top(QStringLiteral("top"), &form);
    QFrame panel(&form);
    QLabel nested(QStringLiteral("nested"), &panel);
    QLineEdit readOnly(&panel);
    readOnly.setReadOnly(true);
    QPlainTextEdit memo(&panel);
    memo.setReadOnly(true);
    QLineEdit editable(&panel);
    editable.setFocusPolicy(Qt::WheelFocus);

    SetStaticTabStops(&form, true);
    EXPECT_EQ(top.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(nested.focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(readOnly.focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(memo.focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(editable.focusPolicy(), Qt::WheelFocus);

    SetStaticTabStops(&form, false);
    EXPECT_EQ(nested.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(readOnly.focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(memo.focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(editable.focusPolicy(), Qt::WheelFocus);
}

TEST(WinUtilsGui, PressSpeedButtonSetsItDownAndRunsItsClick)
{
    QWidget form;
    QToolButton first(&form), second(&form);
    for (QToolButton* b : {&first, &second})
        b->setCheckable(true);
    QButtonGroup group;
    group.addButton(&first);
    group.addButton(&second);
    first.setChecked(true);
    QList<bool> clicks;
    QObject::connect(&second, &QToolButton::clicked, [&](bool checked) { clicks << checked; });

    PressSpeedButton(&second);
    EXPECT_TRUE(second.isChecked());
    EXPECT_FALSE(first.isChecked());
    EXPECT_EQ(clicks, QList<bool>{true});
}

} // namespace
