/*
 * Shows a popup list and reports the number of the entry the user clicks. Entries are list items
 * that hold their number as item data, so it stays with the text when sorting moves the row.
 * ShowList measures the filled list, sizes and places the window and gives the list the focus; a
 * click leads to ItemClicked, which runs the callback and hides the window. Hiding keeps the
 * entries, so refilling starts with Clear or Assign.
 */
#include "dialogs/ListSelectDlg.h"

#include "foundation/WinUtils.h"
#include "foundation/gui/WinUtils.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

namespace {

constexpr int NumberRole = Qt::UserRole;

// Entries sort by their text ignoring case, as the user reads them.
class TListSelectEntry : public QListWidgetItem
{
public:
    TListSelectEntry(const QString& Text, int Number) : QListWidgetItem(Text) { setData(NumberRole, Number); }

    bool operator<(const QListWidgetItem& Other) const override
    {
        // The list widget uses this comparison for sorted insertion and for sortItems; the number
        // plays no part.
        return QString::compare(text(), Other.text(), Qt::CaseInsensitive) < 0;
    }
};

// Rows of a fixed height; the selected row in light blue, the text black and indented by 18 % of the height.
class TListSelectDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // The width still comes from the text; the fixed height is what ListSelectClientSize
        // multiplies by the number of entries.
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), TListSelectDialog::ItemHeight);
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QRect r = Option.rect;
        const bool selected = Option.state.testFlag(QStyle::State_Selected);
        // The painter is shared with the other rows, so the pen and font set here are undone at
        // the end.
        Painter->save();
        const QColor back = selected ? QColor(166, 202, 240) : Option.palette.color(QPalette::Base);
        Painter->fillRect(r, back);
        if (Option.state.testFlag(QStyle::State_HasFocus)) {
            Painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
            // A one-pixel outline reaches one pixel past the rectangle's width and height; the
            // adjustment keeps it inside the row.
            Painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        // For a row 17 high this is 306 / 100, cut to 3 pixels.
        const int offset = r.height() * 18 / 100;
        Painter->setPen(Qt::black);
        Painter->setFont(Option.font);
        Painter->drawText(r.adjusted(offset, offset, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }
};

} // namespace

QSize ListSelectClientSize(int TextWidth, int Count, int MinWidth, int AHeight, int WorkHeight)
{
    // With a minimum of 120, a text 80 wide gives 120, as 91 is below it; with a minimum of 50 it
    // gives 102.
    const int width = TextWidth + 11 < MinWidth ? MinWidth : TextWidth + 22;
    const int all = TListSelectDialog::ItemHeight * Count;
    // Five entries need 85: AHeight 40 gives 40, while 0 or 200 gives 91, all rows plus 6. The cap
    // below applies to either result.
    int height = AHeight != 0 && AHeight < all ? AHeight : all + 6;
    // A list of thousands of entries would grow past the screen (and past what a window may measure): the
    // list scrolls instead.
    if (WorkHeight > 0 && height > WorkHeight)
        height = WorkHeight;
    return {width, height};
}

TListSelectDialog::TListSelectDialog(QWidget* Owner) : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint)
{
    lbSelect = new QListWidget(this);
    lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row for all; this relies on the delegate giving each row the same
    // height.
    lbSelect->setUniformItemSizes(true);
    lbSelect->setItemDelegate(new TListSelectDelegate(lbSelect));
    lbSelect->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbSelect->setSortingEnabled(FSorted);
    connect(lbSelect, &QListWidget::itemClicked, this, [this] { ItemClicked(); });
}

void TListSelectDialog::Clear()
{
    lbSelect->clear();
}

int TListSelectDialog::AppendItem(const QString& Text, int Number)
{
    auto* item = new TListSelectEntry(Text, Number);
    lbSelect->addItem(item);
    // In a sorted list the entry may land anywhere: adding b and then a returns 0 both times.
    return lbSelect->row(item);
}

void TListSelectDialog::Assign(const QList<TListSelectItem>& Items, int AIndex)
{
    Clear();
    for (const TListSelectItem& item : Items)
        AppendItem(item.Text, item.Number);
    // AIndex is a row of the filled list, so the selection waits until the entries are in; an
    // index out of range selects nothing.
    if (AIndex >= 0 && AIndex < lbSelect->count())
        lbSelect->setCurrentRow(AIndex);
}

void TListSelectDialog::AddList(const QStringList& Items, const QString& Prefix)
{
    for (const QString& text : Items)
        AppendItem(Prefix + text, 0);
}

void TListSelectDialog::Add(const QString& AItem)
{
    auto* item = new TListSelectEntry(AItem, 0);
    lbSelect->addItem(item);
    // The row is known only after the insertion, so the number is set afterwards.
    item->setData(NumberRole, lbSelect->row(item));
}

void TListSelectDialog::AddItem(const QString& AItem, int AIndex)
{
    AppendItem(AItem, AIndex);
}

QString TListSelectDialog::GetItem(int Index) const
{
    const QListWidgetItem* item = lbSelect->item(Index);
    // An index out of range gives an empty string, the same as an entry without text.
    return item ? item->text() : QString();
}

int TListSelectDialog::Count() const
{
    return lbSelect->count();
}

QColor TListSelectDialog::BakColor() const
{
    return lbSelect->palette().color(QPalette::Base);
}

void TListSelectDialog::SetBakColor(const QColor& Value)
{
    if (Value == BakColor())
        return;
    QPalette palette = lbSelect->palette();
    // The delegate fills unselected rows with this Base colour, so they follow the change along
    // with the empty part of the list.
    palette.setColor(QPalette::Base, Value);
    lbSelect->setPalette(palette);
}

void TListSelectDialog::SetSorted(bool Value)
{
    if (Value == FSorted)
        return;
    FSorted = Value;
    lbSelect->setSortingEnabled(Value);
    // Brings the entries already present into order; switching sorting off leaves them as they
    // stand.
    if (Value)
        lbSelect->sortItems();
}

void TListSelectDialog::ShowList(const QPoint& APos, int AHeight)
{
    const int count = lbSelect->count();
    if (count == 0)
        return;
    const QFontMetrics metrics(lbSelect->font());
    int textWidth = 0;
    for (int i = 0; i < count; ++i)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(lbSelect->item(i)->text()));

    // No screen contains a point outside the desktop, which a negative coordinate for centring can
    // be; the primary screen then sets the limit. Without any screen the height stays uncapped.
    const QScreen* screen = QGuiApplication::screenAt(APos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int workHeight = screen ? screen->availableGeometry().height() - WorkAreaMargin - WorkAreaBottomMargin : 0;
    resize(ListSelectClientSize(textWidth, count, FMinWidth, AHeight, workHeight));
    // Placing comes after resize, because centring and keeping the window in the work area depend
    // on its size.
    PlaceFormAt(this, APos);
    show();
    lbSelect->setFocus();
    if (lbSelect->currentItem())
        lbSelect->scrollToItem(lbSelect->currentItem());
}

void TListSelectDialog::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // There is no layout, so the list is fitted to the window here.
    lbSelect->setGeometry(rect());
}

void TListSelectDialog::ItemClicked()
{
    // Ctrl+click can deselect the entry in single selection mode; the window then closes without a
    // callback. Otherwise it is hidden only after the callback returns.
    const QListWidgetItem* item = lbSelect->currentItem();
    // The callback may refill the list: take the number first.
    if (FOnSelect && item && item->isSelected())
        FOnSelect(item->data(NumberRole).toInt());
    hide();
}
