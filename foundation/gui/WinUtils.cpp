#include "foundation/gui/WinUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QWidget>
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

void KeepFormInWorkArea(QWidget* Form)
{
    const QRect frame = Form->frameGeometry();
    int left = frame.x();
    int top = frame.y();
    KeepInWorkArea(left, top, frame.height(), frame.width());
    Form->move(left, top);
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
    // A window that is not shown yet has no frame: it gets room for a title bar and borders.
    QSize frame = Form->frameGeometry().size() - Form->size();
    if (!Form->isVisible()) {
        const int border = Form->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, Form);
        frame = frame.expandedTo(
            QSize(2 * border, Form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Form) + 2 * border));
    }
    // Room for the margins that KeepInWorkArea keeps from the edges, so that the window is moved, not cut.
    const QRect area = screen->availableGeometry();
    const QSize room = area.size() - frame - QSize(2 * WorkAreaMargin, WorkAreaMargin + WorkAreaBottomMargin);
    Form->resize(size.boundedTo(room).expandedTo(Form->minimumSizeHint()).expandedTo(Form->minimumSize()));
    int left = Form->x();
    int top = Form->y();
    KeepInWorkArea(area, left, top, Form->height() + frame.height(), Form->width() + frame.width());
    Form->move(left, top);
}

namespace {

void CentreForm(QWidget* Form, TDefaultMonitor Monitor)
{
    QWidget* owner = Form->parentWidget() ? Form->parentWidget()->window() : QApplication::activeWindow();
    if (owner == Form)
        owner = nullptr;
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else {
        // Nothing visible to centre on (a program running in the notification area or unattended): the
        // middle of a monitor's work area.
        QScreen* screen = nullptr;
        if (owner && (Monitor == dmMainForm || Monitor == dmActiveForm))
            screen = owner->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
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

void PlaceFormAt(QWidget* Form, const QPoint& Pos, bool AtBottom, TDefaultMonitor Monitor)
{
    if (Pos.x() < 0 || Pos.y() < 0) {
        CentreForm(Form, Monitor);
        return;
    }
    const QSize size = Form->frameGeometry().size();
    int left = Pos.x();
    int top = AtBottom ? Pos.y() - size.height() : Pos.y();
    KeepInWorkArea(left, top, size.height(), size.width());
    Form->move(left, top);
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
