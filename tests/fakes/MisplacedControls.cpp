/*
 * Walks down the tree of visible widgets and collects one line per finding in a single TChecker.
 * At each level a child is compared with its parent's area, the parent's group title and the
 * siblings after it, then its text is measured, and then its own children are visited unless it is
 * a leaf. The rectangles compared are all in the parent's coordinates. The geometry is taken as it
 * stands, so the layout must have been done before.
 */
#include "tests/fakes/MisplacedControls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// A label or button without text, such as one with only a picture, falls through to the class
// name, for example "QLabel".
QString Describe(const QWidget* Control)
{
    if (!Control->objectName().isEmpty())
        return Control->objectName();
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(Control))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(Control))
        text = button->text();
    if (!text.isEmpty())
        return text;
    return QString::fromLatin1(Control->metaObject()->className());
}

QString SizeText(const QSize& Size)
{
    return QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height());
}

// Position, then size: "150,80 80x30" is a control 80 wide and 30 high at x 150, y 80.
QString RectText(const QRect& Rect)
{
    return QStringLiteral("%1,%2 %3").arg(Rect.x()).arg(Rect.y()).arg(SizeText(Rect.size()));
}

// Controls that lay out their own inner parts.
bool IsLeaf(const QWidget* Control)
{
    // The casts match derived classes too, so a list widget counts as a scroll area. What scrolls
    // may rightly lie beyond the visible part, and would be reported if the walk went on into it.
    return qobject_cast<const QAbstractScrollArea*>(Control) || qobject_cast<const QAbstractSpinBox*>(Control) ||
           qobject_cast<const QComboBox*>(Control) || qobject_cast<const QAbstractButton*>(Control) ||
           qobject_cast<const QLineEdit*>(Control);
}

// The room a button's text needs with its icon or check indicator: what the style asks for, but no more than the
// text and the style's margins take (a style gives push buttons a least width that their text may not need).
QSize ButtonTextSize(const QAbstractButton* Button)
{
    const QStyle* style = Button->style();
    // With TextShowMnemonic the "&" of a shortcut takes no room: "&Close" is measured as "Close".
    QSize size = Button->fontMetrics().size(Qt::TextShowMnemonic, Button->text());
    if (qobject_cast<const QCheckBox*>(Button) || qobject_cast<const QRadioButton*>(Button)) {
        size.rwidth() += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, Button) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, Button);
    } else {
        size.rwidth() += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Button);
    }
    if (!Button->icon().isNull())
        size.rwidth() += Button->iconSize().width() + 4;
    // The smaller width wins: a sum of 48 against a hint of 80 gives 48, a sum of 95 against a
    // hint of 90 gives 90. The height stays that of the text alone.
    size.setWidth(std::min(size.width(), Button->sizeHint().width()));
    return size;
}

// The room a plain label's text needs, and the room it has inside its frame, margin and indent.
std::pair<QSize, QSize> LabelText(const QLabel* Label)
{
    // The needed width of 0 can never be too much, so only the height decides. heightForWidth
    // already counts frame and margin, hence the comparison with the whole label and not with its
    // inside.
    if (Label->wordWrap())
        return {QSize(0, Label->heightForWidth(Label->width())), QSize(Label->width(), Label->height())};
    // A negative indent means that Qt chooses one; it counts as 0 here. Contents of 100x20 with
    // margin 2 and indent 5 leave 91x16.
    const int indent = std::max(Label->indent(), 0);
    const int margin = Label->margin();
    const QSize room = Label->contentsRect().size() - QSize(2 * margin + indent, 2 * margin);
    return {Label->fontMetrics().size(Qt::TextShowMnemonic, Label->text()), room};
}

// Where a group box draws its title; empty for any other control and a group without title.
QRect GroupTitle(const QWidget* Control)
{
    const auto* group = qobject_cast<const QGroupBox*>(Control);
    if (!group || group->title().isEmpty())
        return QRect();
    // QGroupBox fills such an option in a protected method, so it is filled by hand. Check box,
    // alignment and flatness go in because the style may place the title by them.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (group->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
}

// Holds the findings of one walk. Found grows through the recursion, so what is wrong inside a
// child comes before the findings of its next sibling.
class TChecker
{
public:
    void CheckChildren(const QWidget* Parent)
    {
        QList<const QWidget*> shown;
        for (const QObject* object : Parent->children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            // Windows owned by Parent have a place of their own on the screen. isVisibleTo asks
            // whether the child would show along with Parent, so a window that is laid out but not
            // yet shown can be checked too.
            if (!child || child->isWindow() || !child->isVisibleTo(Parent))
                continue;
            shown << child;
        }
        // For a parent without a title this is a null rectangle, which intersects nothing.
        const QRect title = GroupTitle(Parent);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QWidget* child = shown[i];
            if (!Parent->rect().contains(child->geometry()))
                Found << Describe(child) + QStringLiteral(": %1 outside its parent's %2")
                                               .arg(RectText(child->geometry()), SizeText(Parent->size()));
            if (child->geometry().intersects(title))
                Found << Describe(child) + QStringLiteral(": overlaps the title of ") + Describe(Parent);
            // Starting after i reports each pair once, under the child that comes first in
            // children().
            for (qsizetype j = i + 1; j < shown.size(); ++j) {
                if (child->geometry().intersects(shown[j]->geometry()))
                    Found << Describe(child) + QStringLiteral(": overlaps ") + Describe(shown[j]);
            }
            CheckText(child);
            if (!IsLeaf(child))
                CheckChildren(child);
        }
    }

    QStringList Found;

private:
    // Controls other than labels and buttons, and those without text, are left out. A button is
    // measured against its full size, a label against the room that LabelText works out.
    void CheckText(const QWidget* Control)
    {
        QSize needed;
        QSize room = Control->size();
        if (const auto* label = qobject_cast<const QLabel*>(Control); label && !label->text().isEmpty())
            std::tie(needed, room) = LabelText(label);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(Control);
                 button && !button->text().isEmpty())
            needed = ButtonTextSize(button);
        else
            return;
        // One direction is enough: a text of 120x17 in a room of 30x20 is reported for its width.
        if (needed.width() > room.width() || needed.height() > room.height())
            Found << Describe(Control) +
                         QStringLiteral(": text needs %1, has %2").arg(SizeText(needed), SizeText(room));
    }
};

} // namespace

// Window itself is not examined, only what lies in it.
QStringList MisplacedControls(const QWidget& Window)
{
    TChecker checker;
    checker.CheckChildren(&Window);
    return checker.Found;
}
