/*
 * The combo box keeps each item's check state as 1 or 0 in the item's own data, and everything
 * shown is derived from that. A change of the checks ends in Changed, which only marks the texts
 * as stale and asks for a repaint. CalcText rebuilds the joined names, the count and the hint when
 * DisplayText, CheckedCount or hidePopup next needs them. The event filter turns clicks and Space
 * in the open list into toggles. The group box keeps its state in a real QCheckBox laid over the
 * frame, and Invalidate copies that state to the enabling of the other children.
 */
#include "dialogs/CheckBoxes.h"

#include "foundation/gui/StyleUtils.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// The check state of an item: 1 checked, 0 not.
constexpr int CheckRole = Qt::UserRole;

// Converts both ways because GetStyleColor works with TColor while the painting code uses QColor.
QColor StyleColor(TStyleColor Element, const QColor& Fallback)
{
    return TColorToQColor(GetStyleColor(Element, QColorToTColor(Fallback)));
}

} // namespace

// Draws a list item as a check box followed by the item's long name.
class TCheckItemDelegate : public QStyledItemDelegate
{
public:
    // The class stays outside the anonymous namespace because the header names it as a friend;
    // without that it could not read FCheckWidth. The combo box is passed as the parent too, so it
    // deletes the delegate.
    explicit TCheckItemDelegate(TCheckComboBox* Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}

    // Nothing here looks at the selected state, so the focus frame drawn at the end is the only
    // mark of the current row. Colours come from the palette under the plain style and from the
    // active style otherwise.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const int row = Index.row();
        const bool enabled = FCombo->isEnabled();
        const QPalette& pal = FCombo->palette();
        const QColor background = IsPlainStyleActive()
                                      ? pal.color(QPalette::Base)
                                      : StyleColor(TStyleColor::scButtonNormal, pal.color(QPalette::Base));
        QColor textColor = enabled ? pal.color(QPalette::Text) : pal.color(QPalette::Dark);
        if (!IsPlainStyleActive())
            textColor = TColorToQColor(
                GetStyleFontColor(enabled ? TStyleFont::sfComboBoxItemNormal : TStyleFont::sfComboBoxItemDisabled,
                                  QColorToTColor(textColor)));
        Painter->fillRect(Option.rect, background);

        const int size = FCombo->FCheckWidth;
        QStyleOptionButton check;
        check.initFrom(FCombo);
        // Centres the mark vertically: with a row at top 40, height 20 and a mark of 13, it starts
        // at 40 + (20 - 13) / 2 = 43.
        check.rect = QRect(Option.rect.left() + 2, Option.rect.top() + (Option.rect.height() - size) / 2, size, size);
        // initFrom takes over only the widget's general state, so the check mark has to be added
        // for each row.
        check.state |= FCombo->IsChecked(row) ? QStyle::State_On : QStyle::State_Off;
        check.state |= QStyle::State_Raised;
        FCombo->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, Painter, FCombo);

        QRect textRect = Option.rect;
        // The text area begins right where the mark ends (left + 2 + size); the blank put before
        // the name makes the visible gap.
        textRect.setLeft(Option.rect.left() + size + 2);
        Painter->setPen(textColor);
        Painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          u' ' + FCombo->GetLongString(row));
        if (Option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = Option.rect;
            focus.palette = pal;
            FCombo->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, Painter, FCombo);
        }
    }

    // Leaves at least one pixel above and below the mark when the font is smaller than the mark.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(std::max(size.height(), FCombo->FCheckWidth + 2));
        return size;
    }

private:
    // Not owned; it is also the delegate's parent.
    TCheckComboBox* FCombo;
};

// --- TCheckComboBox ---

TCheckComboBox::TCheckComboBox(QWidget* Parent)
    : QComboBox(Parent), FColorFocus(166, 202, 240), FColorNotFocus(palette().color(QPalette::ToolTipBase)),
      FCheckWidth(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this))
{
    setItemDelegate(new TCheckItemDelegate(this));
    // Our filters go in after those of the popup, so they see the list's events first.
    view()->installEventFilter(this);
    // Keys arrive at the view but mouse events at its viewport, so both need the filter. A view
    // set later with setView would not have these filters, and its clicks would choose items
    // instead of toggling them.
    view()->viewport()->installEventFilter(this);
}

// Does no calculation itself, so a run of changes costs a single pass in CalcText. The repaint it
// asks for usually triggers that pass through DisplayText.
void TCheckComboBox::Changed()
{
    bCalcText = true;
    update();
}

// CheckClick comes after Changed, so a slot that asks for CheckedCount or DisplayText gets the new
// values. It is emitted even when the item already had the requested state.
void TCheckComboBox::SetChecked(int nIndex, bool Checked)
{
    if (nIndex < 0 || nIndex >= count())
        return;
    setItemData(nIndex, Checked ? 1 : 0, CheckRole);
    Changed();
    Q_EMIT CheckClick();
}

int TCheckComboBox::AddChecked(const QString& Value, bool Checked)
{
    // The second argument of addItem is stored under Qt::UserRole, the same role as CheckRole, so
    // the state is in place without a further call.
    addItem(Value, Checked ? 1 : 0);
    Changed();
    return count() - 1;
}

// An item added with plain addItem has no data under CheckRole; its empty value converts to 0 and
// counts as unchecked.
bool TCheckComboBox::IsChecked(int nIndex) const
{
    return nIndex >= 0 && nIndex < count() && itemData(nIndex, CheckRole).toInt() == 1;
}

// Unlike SetChecked, this emits no CheckClick.
void TCheckComboBox::CheckAll(bool Checked)
{
    for (int i = 0; i < count(); ++i)
        setItemData(i, Checked ? 1 : 0, CheckRole);
    Changed();
}

// For "Monday|Mo" the bar is at 6, so left(6) gives "Monday".
QString TCheckComboBox::GetLongString(int AIndex) const
{
    const QString item = itemText(AIndex);
    const qsizetype bar = item.indexOf(u'|');
    return bar < 0 ? item : item.left(bar);
}

// For "Monday|Mo" this is mid(7), "Mo". Only the first bar separates: "a|b|c" gives "b|c".
QString TCheckComboBox::GetShortString(int AIndex) const
{
    const QString item = itemText(AIndex);
    const qsizetype bar = item.indexOf(u'|');
    return bar < 0 ? item : item.mid(bar + 1);
}

// May change the checks as well as the texts: the default item is set here, without a CheckClick.
// The test reads FCheckedCount as left by the previous calculation or by a setter, before the loop
// below counts afresh.
void TCheckComboBox::CalcText()
{
    if (!bCalcText)
        return;
    // The default item is not forced in while the list is open: the user may be moving the only check
    // from it to another item.
    if (FCheckedCount == 0 && !FPopupShown && FDefaultIndex >= 0 && FDefaultIndex < count())
        setItemData(FDefaultIndex, 1, CheckRole);

    // With "Monday|Mo" and "Tuesday|Tu" checked and the prefix "Days: ", sHint becomes "Mo,Tu" and
    // the tool tip "Days: Monday,Tuesday".
    QStringList shortNames;
    QStringList longNames;
    for (int i = 0; i < count(); ++i) {
        if (IsChecked(i)) {
            shortNames << GetShortString(i);
            longNames << GetLongString(i);
        }
    }
    FCheckedCount = static_cast<int>(shortNames.size());
    sHint = shortNames.join(u',');
    setToolTip(FHintPrefix + longNames.join(u','));
    bCalcText = false;
}

int TCheckComboBox::CheckedCount()
{
    CalcText();
    return FCheckedCount;
}

// Reads the items directly without CalcText, so a default item that is still to be checked is not
// included.
TSelected TCheckComboBox::SelectedIndexes() const
{
    TSelected result;
    for (int i = 0; i < std::min(count(), 256); ++i)
        result[static_cast<size_t>(i)] = IsChecked(i);
    return result;
}

// Items from index 256 on keep their state. An equal set returns early and so causes no
// recalculation or repaint.
void TCheckComboBox::SetSelectedIndexes(const TSelected& Value)
{
    if (Value == SelectedIndexes())
        return;
    for (int i = 0; i < std::min(count(), 256); ++i)
        setItemData(i, Value[static_cast<size_t>(i)] ? 1 : 0, CheckRole);
    // The texts follow, as with every other way of changing the checks.
    Changed();
}

uint32_t TCheckComboBox::Selected()
{
    uint32_t result = 0;
    // The limit of 32 keeps the shift within the width of the result; items 0 and 2 checked give 1
    // + 4 = 5.
    for (int i = 0; i < std::min(count(), 32); ++i) {
        if (IsChecked(i))
            result |= uint32_t{1} << i;
    }
    Changed();
    return result;
}

// Value 5 checks items 0 and 2 and unchecks the others up to index 31; later items are left alone.
// The count is set here because CalcText decides by it whether to check the default item: after
// Value 0 the default is checked at the next calculation with the list closed.
void TCheckComboBox::SetSelected(uint32_t Value)
{
    FCheckedCount = 0;
    for (int i = 0; i < std::min(count(), 32); ++i) {
        const bool checked = (Value >> i) & 1;
        setItemData(i, checked ? 1 : 0, CheckRole);
        if (checked)
            ++FCheckedCount;
    }
    Changed();
}

// An empty text brings back the short names. The hint goes on listing the checked items either
// way.
void TCheckComboBox::SetCaption(const QString& Value)
{
    FFixedText = Value;
    Changed();
}

// The prefix is built into the tool tip by CalcText, so the texts must be marked stale for it to
// show.
void TCheckComboBox::SetHintPrefix(const QString& Value)
{
    FHintPrefix = Value;
    Changed();
}

void TCheckComboBox::SetDefaultIndex(int Value)
{
    if (Value == FDefaultIndex)
        return;
    if (FDefaultIndex >= 0 && FDefaultIndex < count())
        setItemData(FDefaultIndex, 0, CheckRole);
    FDefaultIndex = Value;
    // A count of 0 makes the next CalcText with the list closed check the new default: going from
    // 0 to 2 unchecks item 0 now and checks item 2 then. An index outside the items, such as -1,
    // turns the default off.
    FCheckedCount = 0;
    Changed();
}

void TCheckComboBox::SetColorFocus(const QColor& Value)
{
    FColorFocus = Value;
    update();
}

void TCheckComboBox::SetColorNotFocus(const QColor& Value)
{
    FColorNotFocus = Value;
    update();
}

// CalcText runs even when a fixed caption hides its result, since it also keeps the tool tip and
// the default item up to date.
QString TCheckComboBox::DisplayText()
{
    CalcText();
    return FFixedText.isEmpty() ? sHint : FFixedText;
}

// Changed repaints only the closed box, so the list's viewport gets its own update.
void TCheckComboBox::Toggle(int nIndex)
{
    SetChecked(nIndex, !IsChecked(nIndex));
    view()->viewport()->update();
}

// The flag is set before the list opens, so a calculation made while it is open leaves the default
// item alone.
void TCheckComboBox::showPopup()
{
    FPopupShown = true;
    QComboBox::showPopup();
}

void TCheckComboBox::hidePopup()
{
    // Count what the open list left; the default item is checked afterwards when that is nothing.
    CalcText();
    // Cleared only after the count above. If the user unchecked everything and then checked
    // another item, the old count could still be 0, and with the flag already off CalcText would
    // add the default to that choice. With a true count of 0, Changed leads to a new calculation
    // that checks it.
    FPopupShown = false;
    if (FCheckedCount == 0)
        Changed();
    QComboBox::hidePopup();
}

bool TCheckComboBox::eventFilter(QObject* Watched, QEvent* Event)
{
    QAbstractItemView* list = view();
    if (Watched == list && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space) {
        if (list->currentIndex().isValid())
            Toggle(list->currentIndex().row());
        // Space is consumed even without a current item, so neither the popup nor the list acts on
        // it.
        return true;
    }
    if (Watched == list->viewport()) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            // Other buttons leave the switch and get the base class's handling.
            if (mouse->button() != Qt::LeftButton)
                break;
            const QModelIndex index = list->indexAt(mouse->position().toPoint());
            if (index.isValid())
                Toggle(index.row());
            // A double click is a second toggle, not a choice that closes the list.
            return Event->type() == QEvent::MouseButtonDblClick;
        }
        // The single press above returns false, so the list still moves its current row to the
        // clicked item; only the release is held back.
        case QEvent::MouseButtonRelease:
            // Releasing the button would choose the item and close the list.
            return static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(Watched, Event);
}

void TCheckComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Without text and icon the style draws just the box and its arrow, not the combo box's
    // current item, which has nothing to do with the checks.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);

    // The focus colour and frame are dropped while the list is open.
    const bool selected = hasFocus() && !FPopupShown;
    QColor background = selected ? FColorFocus : FColorNotFocus;
    QColor textColor = isEnabled() ? palette().color(QPalette::Text) : palette().color(QPalette::Dark);
    if (!IsPlainStyleActive()) {
        background = selected ? StyleColor(TStyleColor::scHintGradientEnd, background)
                              : StyleColor(TStyleColor::scComboBox, background);
        textColor = TColorToQColor(
            GetStyleFontColor(isEnabled() ? TStyleFont::sfComboBoxItemNormal : TStyleFont::sfComboBoxItemDisabled,
                              QColorToTColor(textColor)));
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.fillRect(field, background);
    painter.setPen(textColor);
    // DisplayText may run CalcText here, so painting can bring the count, the tool tip and the
    // default item up to date.
    painter.drawText(field, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, u' ' + DisplayText());
    if (selected) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = field;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// --- TCheckGroupBox ---

TCheckGroupBox::TCheckGroupBox(QWidget* Parent)
    : QGroupBox(Parent), FCheckWidth(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this))
{
    CheckBox = new QCheckBox(this);
    CheckBox->setGeometry(FCheckWidth / 3, 0, FCheckWidth, CheckBox->sizeHint().height());
    // The visible caption is the check box's text; paintEvent draws no title of the group box.
    setTitle(QStringLiteral(" "));
    // clicked is emitted for the user's clicks but not for setChecked, so SetChecked called from
    // code emits no CheckClick and this handler does not call itself.
    connect(CheckBox, &QCheckBox::clicked, this, [this] {
        SetChecked(CheckBox->isChecked());
        Q_EMIT CheckClick();
    });
    Invalidate();
}

QString TCheckGroupBox::Caption() const
{
    return CheckBox->text();
}

void TCheckGroupBox::SetCaption(const QString& Value)
{
    if (Value == CheckBox->text())
        return;
    CheckBox->setText(Value);
    FitCheckBox();
    update();
}

bool TCheckGroupBox::Checked() const
{
    return CheckBox->isChecked();
}

void TCheckGroupBox::SetChecked(bool Value)
{
    CheckBox->setChecked(Value);
    Invalidate();
}

// Only direct children are set, as Qt disables whatever lies inside a disabled widget. The check
// box is left out, or the user could not switch the group on again. A tool tip given to the group
// box later reaches the check box at the next call.
void TCheckGroupBox::Invalidate()
{
    const bool checked = CheckBox->isChecked();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != CheckBox)
            child->setEnabled(checked);
    }
    CheckBox->setToolTip(toolTip());
    update();
}

void TCheckGroupBox::childEvent(QChildEvent* Event)
{
    QGroupBox::childEvent(Event);
    // A control placed in the box follows its state. The child is not fully built yet when it is added, so
    // this is done once the event loop comes round; the children's enabling changes only with the state, so
    // a control that the form disables on its own stays so until the box is checked again.
    if (Event->type() == QEvent::ChildAdded && Event->child()->isWidgetType()) {
        // The child may be deleted or moved to another parent before the queued call runs, hence
        // the guarded pointer and the parent test. CheckBox is also compared only then, because
        // its own ChildAdded event arrives before the constructor has assigned the member.
        QPointer<QObject> child = Event->child();
        QMetaObject::invokeMethod(
            this,
            [this, child] {
                if (child && child->parent() == this && child != CheckBox)
                    static_cast<QWidget*>(child.data())->setEnabled(CheckBox->isChecked());
            },
            Qt::QueuedConnection);
    }
}

void TCheckGroupBox::FitCheckBox()
{
    // Multiplies before dividing to keep the fifth in whole numbers: a text of 100 and a mark of
    // 13 give 113 * 120 / 100 = 135.
    const int width = (CheckBox->fontMetrics().horizontalAdvance(CheckBox->text()) + FCheckWidth) * 120 / 100;
    if (CheckBox->width() != width)
        CheckBox->resize(width, CheckBox->height());
}

void TCheckGroupBox::paintEvent(QPaintEvent*)
{
    // The caption's font may have changed since it was set.
    FitCheckBox();

    QPainter painter(this);
    const int captionHeight = CheckBox->height();
    QStyleOptionFrame frame;
    frame.initFrom(this);
    // Starts the frame half a caption down, so its top line meets the middle of the check box: a
    // height of 20 puts it at 10.
    frame.rect = rect().adjusted(0, captionHeight / 2, 0, 0);
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    if (!isEnabled())
        frame.state &= ~QStyle::State_Enabled;
    // The frame's line does not run through the caption.
    QRegion clip(rect());
    clip -= QRegion(CheckBox->geometry());
    painter.setClipRegion(clip);
    style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, this);
}
