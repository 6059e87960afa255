/*
 * Checks MisplacedControls from both sides: a window arranged by layouts must give no findings,
 * and one with controls placed by hand must give exactly the expected ones. The second window has
 * no layout, so the set geometry stays and the positions in the messages can be compared
 * literally.
 */
#include "tests/fakes/MisplacedControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Returns the control with its own type, so that it can be created, named and placed in one
// expression.
template <typename TControl> TControl* Named(TControl* Control, const char* Name)
{
    Control->setObjectName(QString::fromLatin1(Name));
    return Control;
}

TEST(MisplacedControlsTest, LaidOutWindowHasNone)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* group = new QGroupBox("Group");
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel("A label with a longer text"));
    inner->addWidget(new QListWidget);
    auto* wrapped = new QLabel("A label that wraps its long text onto several lines when it is narrow");
    wrapped->setWordWrap(true);
    layout->addWidget(group);
    layout->addWidget(wrapped);
    layout->addWidget(new QCheckBox("Check me"));
    layout->addWidget(new QPushButton("Close"));
    // Showing the window makes the layouts place the controls; before that their geometry says
    // nothing.
    window.show();
    EXPECT_EQ(MisplacedControls(window).join(u'|').toStdString(), "");
}

TEST(MisplacedControlsTest, ReportsControlsOutsideOverlappingOrTooSmall)
{
    QWidget window;
    window.resize(200, 100);
    Named(new QPushButton("OK", &window), "inside")->setGeometry(10, 10, 80, 30);
    // Ends at x 230 and y 110 in a window of 200x100.
    Named(new QPushButton("Out", &window), "outside")->setGeometry(150, 80, 80, 30);
    // Shares x 50 to 89 and y 20 to 39 with "inside". That one was created first, so the finding
    // stands under its name, although it fits the window itself.
    Named(new QLabel("Over", &window), "overlapping")->setGeometry(50, 20, 40, 20);
    Named(new QLabel("A text far too long for its place", &window), "clippedLabel")->setGeometry(100, 10, 30, 20);
    Named(new QPushButton("A button text too long", &window), "clippedButton")->setGeometry(100, 40, 40, 25);
    // Hidden controls cannot be seen at all.
    auto* hidden = Named(new QPushButton("Hidden", &window), "hidden");
    // Far outside the window, so it would be reported if hidden controls were looked at.
    hidden->setGeometry(500, 500, 10, 10);
    hidden->hide();
    // Inside a container, the container is the parent the control must fit in.
    auto* panel = Named(new QWidget(&window), "panel");
    panel->setGeometry(0, 70, 100, 30);
    // Reaches y 45 in a panel 30 high.
    Named(new QLabel("x", panel), "belowPanel")->setGeometry(0, 25, 20, 20);
    // A group's first control placed over the group's title.
    auto* group = Named(new QGroupBox("Title", &window), "group");
    // Fills the gap from y 41 to 68, between "overlapping", which ends at 39, and the panel, which
    // starts at 70, so the group adds no overlap of its own.
    group->setGeometry(0, 41, 100, 28);
    Named(new QCheckBox("c", group), "overTitle")->setGeometry(2, 0, 30, 15);
    window.show();

    const QStringList found = MisplacedControls(window);
    // Compares only the start, because the sizes in the text findings depend on font and style.
    const auto has = [&](const char* Start) {
        return std::any_of(found.begin(), found.end(), [&](const QString& f) { return f.startsWith(Start); });
    };
    EXPECT_TRUE(has("outside: 150,80 80x30 outside its parent's 200x100"));
    EXPECT_TRUE(has("inside: overlaps overlapping"));
    EXPECT_TRUE(has("clippedLabel: text needs"));
    EXPECT_TRUE(has("clippedButton: text needs"));
    EXPECT_TRUE(has("belowPanel: 0,25 20x20 outside its parent's 100x30"));
    EXPECT_TRUE(has("overTitle: overlaps the title of group"));
    EXPECT_FALSE(has("hidden"));
    // The exact count catches findings that nobody expected, such as a pair reported twice.
    EXPECT_EQ(found.size(), 6) << found.join(u'|').toStdString();
}

} // namespace
