/*
 * Builds all pages of radio buttons up front from static tables of texts and placeholders, then
 * shows the page that suits the kind of field. A click goes through ItemClicked, which switches to
 * another page or, on the time page, shows or hides the cycle field. Execute runs Setup, the modal
 * loop and Collect in that order; the choice is not stored on the way, for Collect reads the
 * checked button of the current page at the end. Page and item numbers tie the parts together:
 * they address the stack, FPages, the buttons and the item lists alike.
 */
#include "dialogs/PlaceHolderDialog.h"

#include "dialogs/NumberEdit.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {

// The cycle field of the alternating items, in logical pixels.
constexpr int CycleWidth = 45;
constexpr int CycleHeight = 21;

// The values index PageCaptions, FPages and the stacked widget, so the constructor creates the
// pages in this order. A new page goes before PageCount and needs a caption and a case in
// PageItems, because the constructor checks a button on each page.
enum TPageIndex {
    pgDateTime,
    pgTime,
    pgPath,
    pgSystem,
    pgMail,
    pgPreExec,
    pgPostExec,
    pgBuLog,
    pgOtherLog,
    pgPortable,
    PageCount
};

// One radio item: its description, and either the placeholder it gives or the page it switches to.
struct TItem
{
    const char* Text;
    const char* Placeholder;
    // A TPageIndex for an item that switches pages, -1 for one that gives its placeholder.
    int SwitchTo = -1;
};

// The tables hold source texts; the constructor passes them through Tr, so an open dialog keeps
// the language it was built in.
const char* const PageCaptions[PageCount] = {QV_TR_NOOP("Date and time"),
                                             QV_TR_NOOP("Time"),
                                             QV_TR_NOOP("File path:"),
                                             QV_TR_NOOP("System"),
                                             QV_TR_NOOP("Mail subject"),
                                             QV_TR_NOOP("External programs before backup"),
                                             QV_TR_NOOP("External programs after backup"),
                                             QV_TR_NOOP("Log file"),
                                             QV_TR_NOOP("Other logs"),
                                             QV_TR_NOOP("Portable devices")};

// Two pages use these texts: the date page pairs entry i with DatePlaceholders[i], the portable
// page with DevicePlaceholders[i + 1]. A change of order here has to be made in both of those
// tables.
const char* const DateTexts[12] = {QV_TR_NOOP("Date (e.g. 2010-12-04)"),
                                   QV_TR_NOOP("Year and week (e.g. 2009-53)"),
                                   QV_TR_NOOP("Short day of the week (e.g. Mon,Tue)"),
                                   QV_TR_NOOP("Long day of the week (e.g. Monday)"),
                                   QV_TR_NOOP("Number of day of week (Monday = 1)"),
                                   QV_TR_NOOP("Day of year (001 .. 365)"),
                                   QV_TR_NOOP("Week of year (01 .. 53)"),
                                   QV_TR_NOOP("Day of month (01 .. 31)"),
                                   QV_TR_NOOP("Week of month (1 .. 6)"),
                                   QV_TR_NOOP("Month of year (01 .. 12)"),
                                   QV_TR_NOOP("Name of month (e.g. January)"),
                                   QV_TR_NOOP("Year (e.g. 2010)")};

// Entries 3 to 6 are the alternating items; FirstCycleItem and CycleMaxima depend on their place
// and order.
const char* const TimeTexts[11] = {
    QV_TR_NOOP("Time (000000 .. 235959)"), QV_TR_NOOP("Hour (00 .. 23)"),    QV_TR_NOOP("Minute (00 .. 59)"),
    QV_TR_NOOP("Alternating days:"),       QV_TR_NOOP("Alternating weeks:"), QV_TR_NOOP("Alternating months:"),
    QV_TR_NOOP("Alternating versions:"),   QV_TR_NOOP("User name"),          QV_TR_NOOP("Computer name"),
    QV_TR_NOOP("Volume name of source"),   QV_TR_NOOP("Backup mode")};

const char* const PathTexts[9] = {
    QV_TR_NOOP("My Documents"),  QV_TR_NOOP("Application data"), QV_TR_NOOP("User profile"),
    QV_TR_NOOP("Desktop"),       QV_TR_NOOP("Favorites"),        QV_TR_NOOP("Program files"),
    QV_TR_NOOP("Quorvane path"), QV_TR_NOOP("User name"),        QV_TR_NOOP("Computer name")};

const char* const SystemTexts[9] = {QV_TR_NOOP("User application data"), QV_TR_NOOP("User local application data"),
                                    QV_TR_NOOP("All users profile"),     QV_TR_NOOP("Public files"),
                                    QV_TR_NOOP("Program files"),         QV_TR_NOOP("Common program files"),
                                    QV_TR_NOOP("Program files (x86)"),   QV_TR_NOOP("Common program files (x86)"),
                                    QV_TR_NOOP("Program data")};

const char* const MailTexts[7] = {QV_TR_NOOP("Task name"),          QV_TR_NOOP("User name"),
                                  QV_TR_NOOP("Computer name"),      QV_TR_NOOP("Start time of action"),
                                  QV_TR_NOOP("End time of action"), QV_TR_NOOP("Duration of action"),
                                  QV_TR_NOOP("Status of action")};

// After the leading "Date and time" item of the program pages.
const char* const ProgramTexts[10] = {
    QV_TR_NOOP("Filename of task"), QV_TR_NOOP("Destination path"), QV_TR_NOOP("Name of zip archive"),
    QV_TR_NOOP("System directory"), QV_TR_NOOP("Backup task path"), QV_TR_NOOP("Quorvane path"),
    QV_TR_NOOP("User name"),        QV_TR_NOOP("Password"),         QV_TR_NOOP("Log file"),
    QV_TR_NOOP("Backup status")};

// The last three entries describe the destination. They have to stay at the end, because the page
// for other logs takes only the first 7.
const char* const LogTexts[10] = {QV_TR_NOOP("Date (e.g. 2010-12-04)"),
                                  QV_TR_NOOP("Time (000000 .. 235959)"),
                                  QV_TR_NOOP("Year and week (e.g. 2009-53)"),
                                  QV_TR_NOOP("Year and month (e.g. 2019-07)"),
                                  QV_TR_NOOP("Year (e.g. 2010)"),
                                  QV_TR_NOOP("User name"),
                                  QV_TR_NOOP("Computer name"),
                                  QV_TR_NOOP("Destination path"),
                                  QV_TR_NOOP("Drive of destinatiom"),
                                  QV_TR_NOOP("Volume name of destination")};

// Count items of Texts with the placeholders of Table from First on.
template <size_t N, size_t M>
QList<TItem> Items(const char* const (&Texts)[N], const std::array<const char*, M>& Table, size_t Count,
                   size_t First = 0)
{
    // First shifts Table only; Texts is read from its start. Callers must keep Count within Texts
    // and First + Count within Table.
    QList<TItem> items;
    for (size_t i = 0; i < Count; ++i)
        items.append(TItem{Texts[i], Table[First + i]});
    return items;
}

QList<TItem> PageItems(int Page)
{
    QList<TItem> items;
    switch (Page) {
    case pgDateTime:
        items = Items(DateTexts, DatePlaceholders, 12);
        items.append(TItem{QV_TR_NOOP("Other"), "", pgTime});
        break;
    case pgTime:
        items = Items(TimeTexts, TimePlaceholders, 11);
        items.append(TItem{QV_TR_NOOP("Other"), "", pgDateTime});
        break;
    case pgPath:
        items = Items(PathTexts, FolderPlaceholders, 9);
        items.append(TItem{QV_TR_NOOP("Other environment variables"), "", pgSystem});
        break;
    case pgSystem:
        items = Items(SystemTexts, EnvFolderPlaceholders, 9);
        break;
    case pgMail:
        items = Items(MailTexts, TaskPlaceholders, 7);
        break;
    case pgPreExec:
    case pgPostExec:
        // Item i gives entry i - 1 of the program-start table.
        items.append(TItem{QV_TR_NOOP("Date and time"), "", pgDateTime});
        // The page for programs before the backup stops after the password; the log file and the
        // backup status, entries 8 and 9, come only on the page for programs after it.
        items += Items(ProgramTexts, ProgramStartPlaceholders, Page == pgPreExec ? 8 : 10);
        break;
    case pgBuLog:
    case pgOtherLog:
        items = Items(LogTexts, TaskLogPlaceholders, Page == pgBuLog ? 10 : 7);
        break;
    case pgPortable:
        items.append(TItem{QV_TR_NOOP("Device name"), DevicePlaceholders[0]});
        // Entry 0 of the table is the device name, so the dates begin at entry 1 and item i of
        // this page gives entry i.
        items += Items(DateTexts, DevicePlaceholders, 12, 1);
        break;
    default:
        break;
    }
    return items;
}

// The alternating items of the time page and the longest cycle of each: days of a year, weeks of a year,
// months of a year, versions.
constexpr int FirstCycleItem = 3;
// Indexed by the item number less FirstCycleItem: item 5, alternating months, takes entry 2 and so
// allows at most 12.
constexpr int CycleMaxima[4] = {366, 53, 12, 99};

} // namespace

// What the dialog keeps of one page. The widgets belong to their Qt parents, but the struct itself
// is no QObject, so the destructor of the dialog has to free it.
struct TPlaceHolderDialog::TPage
{
    QWidget* Page;
    QGroupBox* Group;
    QButtonGroup* Buttons;
    QList<TItem> Items;
};

TPlaceHolderDialog::TPlaceHolderDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(Tr("Insert placeholder"));

    // Every page and the dialog take the room that their texts need.
    PageControl = new QStackedWidget(this);
    for (int p = 0; p < PageCount; ++p) {
        auto* page = new TPage;
        page->Page = new QWidget(PageControl);
        // A stacked widget has no tabs to show a caption on, so this text serves accessibility
        // tools only.
        page->Page->setAccessibleName(Tr(PageCaptions[p]));
        page->Items = PageItems(p);
        page->Group = new QGroupBox(Tr("Placeholder for"), page->Page);
        page->Buttons = new QButtonGroup(page->Page);
        auto* pageLayout = new QVBoxLayout(page->Page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(page->Group);
        auto* items = new QGridLayout(page->Group);
        for (int i = 0; i < static_cast<int>(page->Items.size()); ++i) {
            auto* radio = new QRadioButton(Tr(page->Items[i].Text), page->Group);
            items->addWidget(radio, i, 0);
            // The id is the position in Items, by which ItemClicked and Collect find the item
            // again; it is the grid row as well.
            page->Buttons->addButton(radio, i);
        }
        items->setColumnStretch(0, 1);
        // The second item ("Filename of task") is the usual choice on the program pages.
        page->Buttons->button(p == pgPreExec || p == pgPostExec ? 1 : 0)->setChecked(true);
        // idClicked is emitted for clicks, including click(), but not for setChecked, so ShowPage
        // can check a button without coming back into ItemClicked. p is captured by value because
        // the loop goes on changing it.
        connect(page->Buttons, &QButtonGroup::idClicked, this, [this, p](int Id) { ItemClicked(p, Id); });
        PageControl->addWidget(page->Page);
        FPages.append(page);
    }
    tsDateTime = FPages[pgDateTime]->Page;
    tsTime = FPages[pgTime]->Page;
    tsPath = FPages[pgPath]->Page;
    tsSystem = FPages[pgSystem]->Page;
    tsMail = FPages[pgMail]->Page;
    tsPreExec = FPages[pgPreExec]->Page;
    tsPostExec = FPages[pgPostExec]->Page;
    tsBuLog = FPages[pgBuLog]->Page;
    tsOtherLog = FPages[pgOtherLog]->Page;
    tsPortable = FPages[pgPortable]->Page;

    // The cycle field with its arrows goes beside the alternating item chosen; its column keeps its room, so
    // that the page does not change its width when it shows.
    QGroupBox* timeGroup = FPages[pgTime]->Group;
    FCycleBox = new QWidget(timeGroup);
    reCycle = new TRangeEdit(FCycleBox);
    reCycle->setObjectName(QStringLiteral("reCycle"));
    reCycle->setGeometry(0, 0, CycleWidth, std::max(CycleHeight, reCycle->sizeHint().height()));
    // A cycle of 1 would not alternate, so 2 is the least. The maximum set next holds only until
    // ItemClicked sets that of the chosen item.
    reCycle->SetMinValue(2);
    reCycle->SetMaxValue(99);
    reCycle->SetValue(2);
    udCycle = new TNumUpDown(FCycleBox);
    udCycle->setObjectName(QStringLiteral("udCycle"));
    udCycle->SetAssociate(reCycle);
    // QRect::right() is the last column inside the rectangle, hence the + 1 for the width.
    FCycleBox->setFixedSize(udCycle->geometry().right() + 1, reCycle->height());
    static_cast<QGridLayout*>(timeGroup->layout())->addWidget(FCycleBox, FirstCycleItem, 1);
    // Only the field and its arrows are hidden. FCycleBox itself stays visible, because a layout
    // gives no room to a hidden widget.
    reCycle->hide();
    udCycle->hide();

    pnBottom = new QWidget(this);
    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), Tr("OK"), pnBottom);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), Tr("Cancel"), pnBottom);
    auto* buttons = new QHBoxLayout(pnBottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl);
    main->addWidget(pnBottom);
}

TPlaceHolderDialog::~TPlaceHolderDialog()
{
    qDeleteAll(FPages);
}

QWidget* TPlaceHolderDialog::ActivePage() const
{
    return PageControl->currentWidget();
}

QGroupBox* TPlaceHolderDialog::ActiveGroup() const
{
    return FPages[PageControl->currentIndex()]->Group;
}

// Fits the dialog to the current page. A stacked widget asks for the size of its largest page but
// counts one with the policy Ignored as zero, so the other pages drop out. This must run after
// each page switch, since the policies follow the current index.
void TPlaceHolderDialog::FitToPage()
{
    // Only the page shown asks for room: the dialog is as large as its items and the buttons below need.
    for (int p = 0; p < PageCount; ++p) {
        const QSizePolicy::Policy policy =
            p == PageControl->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        FPages[p]->Page->setSizePolicy(policy, policy);
    }
    // Makes the layout of the dialog drop its cached size, so that sizeHint() below measures the
    // new page.
    PageControl->updateGeometry();
    setFixedSize(sizeHint());
}

// An ItemIndex of -1 leaves the button checked on that page as it is. The switch has to come
// before FitToPage, which reads the current index.
void TPlaceHolderDialog::ShowPage(int PageIndex, int ItemIndex)
{
    PageControl->setCurrentIndex(PageIndex);
    if (ItemIndex >= 0)
        FPages[PageIndex]->Buttons->button(ItemIndex)->setChecked(true);
    FitToPage();
}

// A switching item changes the page, an alternating item gets the cycle field in its row, and a
// plain item of the time page hides that field. A plain item elsewhere needs no action here.
void TPlaceHolderDialog::ItemClicked(int PageIndex, int ItemIndex)
{
    const TItem& item = FPages[PageIndex]->Items[ItemIndex];
    if (item.SwitchTo >= 0) {
        // "Other" on the date and the time page starts the other page at its first item.
        const bool otherDatePart = PageIndex == pgDateTime || PageIndex == pgTime;
        // The reset to item 0 matters on the way back: after going from the date page to the time
        // page and returning, "Other" would still be checked on the date page and Collect would
        // give an empty text. Pages reached from the path and program pages keep their checked
        // item.
        ShowPage(item.SwitchTo, otherDatePart ? 0 : -1);
        // Item 0 does not alternate, but the cycle field may still be showing from an earlier
        // stay, since leaving the time page through "Other" does not hide it.
        if (item.SwitchTo == pgTime) {
            reCycle->hide();
            udCycle->hide();
        }
        return;
    }
    if (PageIndex != pgTime)
        return;
    // Item 4, alternating weeks, gives 1. Items 0 to 2 give a negative number and items 7 to 10
    // give 4 or more; these have no cycle.
    const int cycle = ItemIndex - FirstCycleItem;
    if (cycle < 0 || cycle >= static_cast<int>(std::size(CycleMaxima))) {
        reCycle->hide();
        udCycle->hide();
        return;
    }
    auto* items = static_cast<QGridLayout*>(FPages[pgTime]->Group->layout());
    // The box leaves its old cell but remains a child of the group, and then takes the row of the
    // clicked item.
    items->removeWidget(FCycleBox);
    items->addWidget(FCycleBox, ItemIndex, 1);
    reCycle->SetMaxValue(CycleMaxima[cycle]);
    reCycle->show();
    udCycle->show();
}

// click() runs ItemClicked before it returns, so after a switch the next Index counts on the new
// page: from the date page, SelectItem(12) opens the time page and SelectItem(3) then picks
// alternating days. An Index without a button is ignored.
void TPlaceHolderDialog::SelectItem(int Index)
{
    if (QAbstractButton* button = FPages[PageControl->currentIndex()]->Buttons->button(Index))
        button->click();
}

void TPlaceHolderDialog::Setup(const QPoint& APos, TPhType pt, const QString& AAction)
{
    int page = pgDateTime;
    switch (pt) {
    case ptPath:
        page = pgPath;
        break;
    case ptMail:
        page = pgMail;
        // Set before ShowPage, because a longer title can widen the page that FitToPage measures.
        // It is built from the base text each time, so a second Setup does not pile up actions.
        FPages[pgMail]->Group->setTitle(Tr("Placeholder for") + u' ' + AAction);
        break;
    case ptPreEx:
        page = pgPreExec;
        break;
    case ptPostEx:
        page = pgPostExec;
        break;
    case ptBuLog:
        page = pgBuLog;
        break;
    case ptOtherLog:
        page = pgOtherLog;
        break;
    case ptPortable:
        page = pgPortable;
        break;
    // ptTime starts on the date page; the time page is reached through "Other" there.
    case ptTime:
        break;
    }
    ShowPage(page, -1);
    // Comes last, because centring needs the final size.
    PlaceFormAt(this, APos);
}

QString TPlaceHolderDialog::Collect() const
{
    const TPage* page = FPages[PageControl->currentIndex()];
    const int checked = page->Buttons->checkedId();
    if (checked < 0)
        return QString();
    QString result = QString::fromLatin1(page->Items[checked].Placeholder);
    // Only a placeholder with "#" takes the cycle; a "?" in one without it is left alone.
    if (page->Page == tsTime && result.contains(u'#'))
        result.replace(u'?', QString::number(reCycle->Value()));
    return result;
}

// The page is tested too, because the cycle field can remain unhidden after a switch to the date
// page, where a value out of range must not block OK. isHidden() tells whether the field itself
// was hidden, whatever the state of its parents.
void TPlaceHolderDialog::accept()
{
    // Enter presses OK without leaving the cycle field, so its range is checked here as well.
    if (ActivePage() == tsTime && !reCycle->isHidden()) {
        try {
            // A value out of range arrives as an exception. It is handled here so that it does not
            // travel into Qt's event handling, and the return skips QDialog::accept, which keeps
            // the dialog open for a correction.
            reCycle->CheckInput();
        } catch (const EUserRangeError& E) {
            QApplication::beep();
            reCycle->setFocus();
            ErrorDialog(E.Message());
            return;
        }
    }
    QDialog::accept();
}

QString TPlaceHolderDialog::Execute(const QPoint& APos, TPhType pt, const QString& AAction)
{
    Setup(APos, pt, AAction);
    // After exec() the dialog is hidden but its pages and buttons still exist, so Collect can read
    // them.
    return exec() == QDialog::Accepted ? Collect() : QString();
}

void SelectPlaceholder(const QPoint& APos, TPhType pt, const QString& AAction, QString& AText)
{
    // Each call has a dialog of its own and so starts from the constructor's choices. The
    // assignment below also happens on cancel, so a caller that wants to keep its text must pass
    // another variable.
    TPlaceHolderDialog dialog;
    AText = dialog.Execute(APos, pt, AAction);
}
