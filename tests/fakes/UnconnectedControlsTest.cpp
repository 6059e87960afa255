/*
 * Builds a window that is never shown, with controls on a central panel, in a menu and on a tool
 * bar, and compares what UnconnectedControls returns with the names expected. The answered,
 * disabled and checkable controls are there to prove that they stay out of the result.
 */
#include "tests/fakes/UnconnectedControls.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

template <typename TControl> TControl* Named(TControl* Control, const char* Name)
{
    Control->setObjectName(QString::fromLatin1(Name));
    return Control;
}

// A window with one control of every kind that answers and of every kind that does not; each of the latter is
// named "lonely...", so the expected list is plain from the names.
TEST(UnconnectedControlsTest, FindsEnabledButtonsAndActionsWithoutReceiver)
{
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    window.setCentralWidget(central);
    const auto nothing = [] {};

    auto* connected = Named(new QPushButton("Connected"), "connected");
    QObject::connect(connected, &QPushButton::clicked, &window, nothing);
    auto* disabled = Named(new QPushButton("Later"), "disabled");
    disabled->setEnabled(false);
    auto* withMenu = Named(new QPushButton("Menu"), "withMenu");
    withMenu->setMenu(new QMenu(withMenu));
    layout->addWidget(connected);
    layout->addWidget(disabled);
    layout->addWidget(withMenu);
    // Without an object name, this button is reported by its text.
    layout->addWidget(new QPushButton("lonelyUnnamed"));
    layout->addWidget(Named(new QPushButton("Lonely"), "lonelyButton"));
    layout->addWidget(Named(new QCheckBox("State"), "state"));
    // Only the panel is disabled, not the button itself: the button must drop out through its
    // parent.
    auto* disabledPanel = new QWidget;
    (new QVBoxLayout(disabledPanel))->addWidget(Named(new QPushButton("Inside"), "insideDisabledPanel"));
    disabledPanel->setEnabled(false);
    layout->addWidget(disabledPanel);
    auto* toolWithAction = Named(new QToolButton, "toolWithAction");
    // The action is expected in the result, not the button that shows it.
    toolWithAction->setDefaultAction(Named(new QAction("Tool", &window), "lonelyToolAction"));
    layout->addWidget(toolWithAction);

    QMenu* file = window.menuBar()->addMenu("File");
    QObject::connect(Named(file->addAction("Open"), "open"), &QAction::triggered, &window, nothing);
    Named(file->addAction("Save"), "lonelySave");
    file->addSeparator();
    // The sub-menu's own action counts as answered, while the entry inside it must be found.
    Named(file->addMenu("Recent")->addAction("One"), "lonelyRecent");
    Named(file->addAction("Wrap"), "wrap")->setCheckable(true);
    Named(file->addAction("Gone"), "disabledAction")->setEnabled(false);
    // The action has no handler of its own; the one on its group answers for it.
    auto* group = new QActionGroup(&window);
    group->addAction(Named(file->addAction("Grouped"), "grouped"));
    QObject::connect(group, &QActionGroup::triggered, &window, nothing);
    QToolBar* tools = window.addToolBar("Tools");
    Named(tools->addAction("Print"), "lonelyPrint");
    // "Open" now has 3 receivers, its handler, the menu and the tool button, against 2 of Qt's
    // own, so it stays out.
    tools->addAction(file->actions().first());

    QStringList found = UnconnectedControls(window);
    // The walk finds buttons before menu entries, so the names are sorted to match the
    // alphabetical list.
    found.sort();
    EXPECT_EQ(found.join(u' ').toStdString(),
              "lonelyButton lonelyPrint lonelyRecent lonelySave lonelyToolAction lonelyUnnamed");
}

} // namespace
