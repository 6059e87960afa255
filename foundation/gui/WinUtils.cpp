#include "foundation/gui/WinUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>

int ScaleForForm(int Value, const QWidget* /*Form*/)
{
    return Value;
}

int ScaleForMonitor(int Value, const QScreen* /*Monitor*/)
{
    return Value;
}

QPoint ScalePointForForm(const QPoint& Point, const QWidget* Form)
{
    return QPoint(ScaleForForm(Point.x(), Form), ScaleForForm(Point.y(), Form));
}

QPoint ScaleXYForForm(int X, int Y, const QWidget* Form)
{
    return ScalePointForForm(QPoint(X, Y), Form);
}

namespace {

// The screen nearest to Point; nullptr when there is none.
QScreen* NearestScreen(const QPoint& Point)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> monitors;
    for (const QScreen* screen : screens)
        monitors.append(screen->geometry());
    const int nearest = NearestMonitor(monitors, Point);
    return nearest >= 0 ? screens[nearest] : nullptr;
}

} // namespace

void KeepInWorkArea(int& Left, int& Top, int Height, int Width)
{
    if (const QScreen* screen = NearestScreen(QPoint(Left, Top)))
        KeepInWorkArea(screen->availableGeometry(), Left, Top, Height, Width);
}

namespace {

// The frame position that a window restored before it had a frame waits to be put at.
const char* const PendingFramePos = "qvPendingFramePos";

// Moves the frame of Form to (Left, Top); a restored position that still waits for the frame becomes that one.
void MoveFrame(QWidget* Form, int Left, int Top)
{
    Form->move(Left, Top);
    if (Form->property(PendingFramePos).isValid())
        Form->setProperty(PendingFramePos, QPoint(Left, Top));
}

// The size of the frame that Form has or, before it is shown, that a window manager usually adds: a title bar and
// borders.
QSize FrameExtra(const QWidget* Form)
{
    QSize frame = Form->frameGeometry().size() - Form->size();
    if (!Form->isVisible()) {
        const int border = Form->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, Form);
        frame = frame.expandedTo(
            QSize(2 * border, Form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Form) + 2 * border));
    }
    return frame;
}

// The room that a window's client area has in Area beside a frame of size Frame and the margins that
// KeepInWorkArea keeps from the edges, so that the window is moved there, not cut.
QSize ClientRoom(const QRect& Area, const QSize& Frame)
{
    return Area.size() - Frame - QSize(2 * WorkAreaMargin, WorkAreaMargin + WorkAreaBottomMargin);
}

// The size a window is shown with: a window not shown and never resized gets its layout's size.
QSize ShownSize(const QWidget* Form)
{
    return Form->isVisible() || Form->testAttribute(Qt::WA_Resized) ? Form->size() : Form->sizeHint();
}

// The size of a window reduced to that room where it is larger, never below the least size that its layout needs;
// a size that fits is kept as it is.
QSize FittedSize(const QWidget* Form, const QRect& Area)
{
    const QSize least = Form->minimumSizeHint().expandedTo(Form->minimumSize());
    return ShownSize(Form).boundedTo(ClientRoom(Area, FrameExtra(Form)).expandedTo(least));
}

// Resizes a window to its FittedSize.
void ShrinkToWorkArea(QWidget* Form, const QRect& Area)
{
    if (Area.isEmpty())
        return;
    const QSize fitted = FittedSize(Form, Area);
    if (fitted != ShownSize(Form))
        Form->resize(fitted);
}

// The work area of the monitor nearest to Point; empty without a screen.
QRect WorkAreaAt(const QPoint& Point)
{
    const QScreen* screen = NearestScreen(Point);
    return screen ? screen->availableGeometry() : QRect();
}

// Puts a restored window's frame at its position once the window is exposed: then it has its frame and its size.
class TFramePlacer : public QObject
{
public:
    explicit TFramePlacer(QWidget* Form) : QObject(Form), FForm(Form)
    {
        setObjectName(QStringLiteral("qvFramePlacer"));
        Form->installEventFilter(this);
        if (Form->windowHandle())
            Form->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == FForm && Event->type() == QEvent::Show && FForm->windowHandle()) {
            FForm->windowHandle()->installEventFilter(this);
        } else if (Watched == FForm->windowHandle() && Event->type() == QEvent::Expose &&
                   FForm->windowHandle()->isExposed()) {
            Place();
        }
        return false;
    }

private:
    void Place()
    {
        const QVariant pending = FForm->property(PendingFramePos);
        FForm->setProperty(PendingFramePos, QVariant());
        FForm->removeEventFilter(this);
        FForm->windowHandle()->removeEventFilter(this);
        deleteLater();
        // Without a position of its own the window is kept where the window manager put it, inside the work area.
        const QPoint wanted = pending.isValid() ? pending.toPoint() : FForm->frameGeometry().topLeft();
        const QRect area = WorkAreaAt(wanted);
        if (area.isEmpty())
            return;
        ShrinkToWorkArea(FForm, area);
        const QRect frame(FForm->frameGeometry().topLeft(), FForm->size() + FrameExtra(FForm));
        int left = wanted.x();
        int top = wanted.y();
        KeepInWorkArea(area, left, top, frame.height(), frame.width());
        if (frame.topLeft() != QPoint(left, top))
            FForm->move(left, top);
    }

    QWidget* FForm;
};

} // namespace

void KeepFormInWorkArea(QWidget* Form)
{
    ShrinkToWorkArea(Form, WorkAreaAt(Form->frameGeometry().topLeft()));
    const QRect frame = Form->frameGeometry();
    int left = frame.x();
    int top = frame.y();
    KeepInWorkArea(left, top, frame.height(), frame.width());
    MoveFrame(Form, left, top);
}

namespace {

// Moves the frame of Form to (Left, Top); a window that has no frame yet is put there again, kept inside the work
// area, once it has one.
void MoveFrameWhenFramed(QWidget* Form, int Left, int Top)
{
    Form->move(Left, Top);
    if (Form->isVisible() && Form->windowHandle() && Form->windowHandle()->isExposed())
        return;
    Form->setProperty(PendingFramePos, QPoint(Left, Top));
    KeepFormInWorkAreaWhenShown(Form);
}

} // namespace

void KeepFormInWorkAreaWhenShown(QWidget* Form)
{
    if (!Form->findChild<QObject*>(QStringLiteral("qvFramePlacer"), Qt::FindDirectChildrenOnly))
        new TFramePlacer(Form);
}

void RestoreFormPos(QWidget* Form, const QPoint& Pos)
{
    int left = Pos.x();
    int top = Pos.y();
    if (const QRect area = WorkAreaAt(Pos); !area.isEmpty()) {
        // A window not shown yet is resized once it has its frame (judged by the frame that a window manager usually
        // adds, a restored size could shrink again on the next start), but placed by the size it will then have.
        const QSize fitted = FittedSize(Form, area);
        if (Form->isVisible())
            Form->resize(fitted);
        const QSize frame = fitted + FrameExtra(Form);
        KeepInWorkArea(area, left, top, frame.height(), frame.width());
    }
    MoveFrameWhenFramed(Form, left, top);
}

QPoint SavedFormPos(const QWidget* Form)
{
    const QVariant pending = Form->property(PendingFramePos);
    return pending.isValid() ? pending.toPoint() : Form->frameGeometry().topLeft();
}

void FitFormToCaption(QWidget* Form)
{
    if (Form->isVisible() || Form->windowTitle().isEmpty())
        return;
    QFont bold = Form->font();
    bold.setBold(true);
    // The icon, three buttons and the gaps between them take about as much as five squares of a title bar's height.
    const int titleBar = Form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Form);
    int wanted = QFontMetrics(bold).horizontalAdvance(Form->windowTitle()) + 5 * titleBar;
    if (const QScreen* screen = NearestScreen(Form->pos()))
        wanted = std::min(wanted, screen->availableGeometry().width() - FrameExtra(Form).width() - 2 * WorkAreaMargin);
    // A box of a fixed size keeps it fixed, at the caption's width.
    const bool fixed = Form->minimumWidth() == Form->maximumWidth();
    if (!fixed)
        wanted = std::min(wanted, Form->maximumWidth());
    // A window that was never resized gets the size of its layout when it is shown: that size is widened.
    const bool sized = Form->testAttribute(Qt::WA_Resized);
    if ((sized ? Form->width() : Form->sizeHint().width()) >= wanted)
        return;
    if (!sized)
        Form->adjustSize();
    if (fixed)
        Form->setFixedWidth(wanted);
    else
        Form->resize(wanted, Form->height());
}

void FitFormToWorkArea(QWidget* Form, const QSize& Wanted)
{
    // Before a window is shown, its layouts keep the sizes that its controls had before some of them were
    // shown or hidden: they are asked again.
    for (QWidget* child : Form->findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : Form->findChildren<QLayout*>())
        layout->invalidate();
    const QScreen* screen = NearestScreen(Form->pos());
    const QSize size = Form->sizeHint().expandedTo(Wanted);
    if (screen == nullptr) {
        Form->resize(size);
        return;
    }
    const QSize frame = FrameExtra(Form);
    const QRect area = screen->availableGeometry();
    Form->resize(
        size.boundedTo(ClientRoom(area, frame)).expandedTo(Form->minimumSizeHint()).expandedTo(Form->minimumSize()));
    int left = Form->x();
    int top = Form->y();
    KeepInWorkArea(area, left, top, Form->height() + frame.height(), Form->width() + frame.width());
    MoveFrame(Form, left, top);
}

namespace {

// The window Form belongs to: its parent's window, else the application's active window; never Form itself.
QWidget* OwnerOf(const QWidget* Form)
{
    QWidget* owner = Form->parentWidget() ? Form->parentWidget()->window() : QApplication::activeWindow();
    return owner == Form ? nullptr : owner;
}

// The monitor a form is centred on when nothing visible owns it (a program running in the notification area or
// unattended): that of its owner for dmMainForm and dmActiveForm, else the primary one.
QScreen* CentringScreen(const QWidget* Owner, TDefaultMonitor Monitor)
{
    QScreen* screen = nullptr;
    if (Owner && (Monitor == dmMainForm || Monitor == dmActiveForm))
        screen = Owner->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

void CentreForm(QWidget* Form, TDefaultMonitor Monitor)
{
    const QWidget* owner = OwnerOf(Form);
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen = CentringScreen(owner, Monitor)) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    const QSize size = Form->frameGeometry().size();
    int left = area.x() + (area.width() - size.width()) / 2;
    int top = area.y() + (area.height() - size.height()) / 2;
    KeepInWorkArea(left, top, size.height(), size.width());
    Form->move(left, top);
}

QPoint CornerPos(const QWidget* Control, int X, int Y)
{
    const QPoint corner = Control->pos() + QPoint(X, Y);
    // A window's position already is a screen position, also for a dialog that has an owner.
    if (Control->isWindow() || !Control->parentWidget())
        return corner;
    return Control->parentWidget()->mapToGlobal(corner);
}

QPoint ButtonEdge(const QWidget* Form, const QWidget* Button)
{
    const QPoint corner(Button->width(), Button->height());
    return Form->isAncestorOf(Button) ? Button->mapTo(Form, corner) : Button->pos() + corner;
}

} // namespace

QRect PlacementWorkArea(const QWidget* Form, const QPoint& Pos, TDefaultMonitor Monitor)
{
    const QScreen* screen = nullptr;
    if (Pos.x() >= 0 && Pos.y() >= 0) {
        screen = NearestScreen(Pos);
    } else {
        const QWidget* owner = OwnerOf(Form);
        // Centred on a visible owner, the form lands on the owner's monitor.
        screen = owner && owner->isVisible() ? owner->screen() : CentringScreen(owner, Monitor);
    }
    return screen ? screen->availableGeometry() : QRect();
}

void PlaceFormAt(QWidget* Form, const QPoint& Pos, bool AtBottom, TDefaultMonitor Monitor)
{
    FitFormToCaption(Form);
    ShrinkToWorkArea(Form, PlacementWorkArea(Form, Pos, Monitor));
    if (Pos.x() < 0 || Pos.y() < 0) {
        CentreForm(Form, Monitor);
        return;
    }
    const QSize size = Form->frameGeometry().size();
    int left = Pos.x();
    int top = AtBottom ? Pos.y() - size.height() : Pos.y();
    KeepInWorkArea(left, top, size.height(), size.width());
    // A dialog not shown yet may still grow with its layout and gets its frame: it is kept inside again then.
    MoveFrameWhenFramed(Form, left, top);
}

QPoint TopLeftPos(const QWidget* Control)
{
    return CornerPos(Control, 0, 0);
}

QPoint TopRightPos(const QWidget* Control)
{
    return CornerPos(Control, Control->width(), 0);
}

QPoint BottomLeftPos(const QWidget* Control)
{
    return CornerPos(Control, 0, Control->height());
}

QPoint BottomRightPos(const QWidget* Control)
{
    return CornerPos(Control, Control->width(), Control->height());
}

QPoint TopLeftPosOffset(const QWidget* Control, const QPoint& Offset)
{
    return TopLeftPos(Control) + Offset;
}

QPoint TopRightPosOffset(const QWidget* Control, const QPoint& Offset)
{
    return TopRightPos(Control) + Offset;
}

QPoint BottomLeftPosOffset(const QWidget* Control, const QPoint& Offset)
{
    return BottomLeftPos(Control) + Offset;
}

QPoint BottomRightPosOffset(const QWidget* Control, const QPoint& Offset)
{
    return BottomRightPos(Control) + Offset;
}

QPoint BottomLeftPosXY(const QWidget* Control, int X, int Y)
{
    return BottomLeftPos(Control) + QPoint(X, Y);
}

QPoint GetCursorPoint()
{
    return QCursor::pos();
}

QPoint GetCursorPointOffset(const QPoint& Offset)
{
    return QCursor::pos() + Offset;
}

void FitClientWidthToButton(QWidget* Form, const QWidget* Button, int Margin)
{
    Form->resize(ButtonEdge(Form, Button).x() + Margin, Form->height());
}

void FitClientToButton(QWidget* Form, const QWidget* Button, int Margin)
{
    const QPoint edge = ButtonEdge(Form, Button);
    Form->resize(edge.x() + Margin, edge.y() + Margin);
}

int MaxLineWidth(const QString& Text, const QFontMetrics& Metrics)
{
    int width = 0;
    for (const QString& line : Text.split(QLatin1String("\r\n")))
        width = std::max(width, Metrics.horizontalAdvance(line));
    return width;
}

int GetTextWidth(const QString& Text, const QFont& Font)
{
    return QFontMetrics(Font).horizontalAdvance(Text);
}

int GetMaxTextWidth(const QString& Text, const QFont& Font)
{
    return MaxLineWidth(Text, QFontMetrics(Font));
}

int GetMaxListWidth(const QStringList& Strings, const QFont& Font)
{
    const QFontMetrics metrics(Font);
    int width = 0;
    for (const QString& s : Strings)
        width = std::max(width, metrics.horizontalAdvance(s));
    return width;
}

QSize GetTextSize(const QString& Text, const QFont& Font)
{
    const QFontMetrics metrics(Font);
    return QSize(MaxLineWidth(Text, metrics), metrics.height() * CountTextLines(Text));
}

namespace {

// Line broken greedily at its break places; a piece wider than Width alone is broken between characters.
void WrapLine(const QString& Line, const QFontMetrics& Metrics, int Width, QStringList& Lines)
{
    // The pieces between break places, each with the blank or "/" that ends it.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Line.size(); ++i)
        if (Line[i] == u' ' || Line[i] == u'/') {
            pieces << Line.mid(start, i + 1 - start);
            start = i + 1;
        }
    if (start < Line.size())
        pieces << Line.mid(start);

    // The blanks at a break go; those that start a line of the text stay.
    const auto withoutEndBlanks = [](QString Text) {
        while (Text.endsWith(u' '))
            Text.chop(1);
        return Text;
    };
    const auto fits = [&](const QString& Text) { return Metrics.horizontalAdvance(withoutEndBlanks(Text)) <= Width; };
    QString current;
    const auto flush = [&] {
        Lines << withoutEndBlanks(current);
        current.clear();
    };
    for (const QString& piece : pieces) {
        if (fits(current + piece)) {
            current += piece;
            continue;
        }
        if (!current.isEmpty())
            flush();
        if (fits(piece)) {
            current = piece;
            continue;
        }
        // A word too wide for a line of its own: as many characters as fit, never half a surrogate pair.
        for (qsizetype i = 0; i < piece.size();) {
            const qsizetype length = piece[i].isHighSurrogate() && i + 1 < piece.size() ? 2 : 1;
            const QString next = piece.mid(i, length);
            if (!current.isEmpty() && !fits(current + next))
                flush();
            current += next;
            i += length;
        }
    }
    if (!current.isEmpty() || pieces.isEmpty())
        flush();
}

} // namespace

QStringList WrapTextLines(const QString& Text, const QFontMetrics& Metrics, int Width)
{
    QString text = Text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        WrapLine(line, Metrics, Width, lines);
    return lines;
}

void PressSpeedButton(QAbstractButton* Button)
{
    if (Button->isCheckable())
        Button->setChecked(true);
    Q_EMIT Button->clicked(Button->isChecked());
}

void SetStaticTabStops(QWidget* Control, bool Value)
{
    QList<QWidget*> widgets = Control->findChildren<QWidget*>();
    widgets.prepend(Control);
    for (QWidget* w : widgets) {
        if (qobject_cast<QLabel*>(w)) {
            w->setFocusPolicy(Value ? Qt::TabFocus : Qt::NoFocus);
            continue;
        }
        const auto* line = qobject_cast<QLineEdit*>(w);
        const auto* text = qobject_cast<QTextEdit*>(w);
        const auto* plain = qobject_cast<QPlainTextEdit*>(w);
        if ((line && line->isReadOnly()) || (text && text->isReadOnly()) || (plain && plain->isReadOnly()))
            w->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
