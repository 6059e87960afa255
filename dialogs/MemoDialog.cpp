/*
 * Lets the user edit a multi-line text in a modal dialog. Execute runs Setup, which fills the
 * memo, sizes and places the dialog, then the event loop, and after OK Collect turns the memo's
 * lines back into the caller's format. Both directions count lines with MemoLines, so a line break
 * at the end adds no line. The memo itself holds the text in between, with LF between lines
 * whatever the caller's format is.
 */
#include "dialogs/MemoDialog.h"

#include "dialogs/FormHint.h"
#include "dialogs/ListEditing.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int DesignWidth = 301;
constexpr int DesignHeight = 146;
constexpr int TopHeight = 21;
constexpr int BottomHeight = 41;

// The work area of the monitor nearest to Point.
QRect WorkAreaAt(const QPoint& Point)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> monitors;
    // Built in the order of screens, so the index NearestMonitor returns fits both lists.
    for (const QScreen* screen : screens)
        monitors.append(screen->geometry());
    const int nearest = NearestMonitor(monitors, Point);
    return nearest >= 0 ? screens[nearest]->availableGeometry() : QRect();
}

} // namespace

QStringList MemoLines(const QString& PlainText)
{
    if (PlainText.isEmpty())
        return {};
    QStringList lines = PlainText.split(u'\n');
    // Just one empty entry goes: "a\n\n" splits into "a", "" and "", and leaves "a" and an empty
    // second line.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int MemoClientWidth(int ClientWidth, int WidestLine, int WorkAreaWidth)
{
    // A widest line of 400 gives 440, which a client of 301 takes on a work area of 1920; a line
    // of 1000 gives 1100 and is cut to 960. The product is formed in 64 bits so that a very long
    // line cannot overflow it.
    const int w = static_cast<int>(static_cast<qint64>(WidestLine) * 110 / 100);
    if (ClientWidth >= w)
        return ClientWidth;
    return std::min(w, WorkAreaWidth / 2);
}

TMemoDialog::TMemoDialog(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(TrD("Dialog"));

    paTop = new QWidget(this);
    paTop->setFixedHeight(TopHeight);
    Descriptor = new QLabel(paTop);
    Descriptor->setFocusPolicy(Qt::TabFocus);
    auto* topLayout = new QHBoxLayout(paTop);
    topLayout->setContentsMargins(5, 2, 5, 2);
    topLayout->addWidget(Descriptor);

    Memo = new QPlainTextEdit(this);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Descriptor->setBuddy(Memo);

    paBottom = new QWidget(this);
    paBottom->setFixedHeight(BottomHeight);
    OKBtn = new QPushButton(TrD("OK"), paBottom);
    CancelBtn = new QPushButton(TrD("Cancel"), paBottom);
    // Enter starts a new line in the memo, so no button answers it.
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    auto* bottomLayout = new QHBoxLayout(paBottom);
    bottomLayout->setContentsMargins(5, 8, 8, 8);
    bottomLayout->addStretch();
    bottomLayout->addWidget(OKBtn);
    bottomLayout->addWidget(CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(paTop);
    layout->addWidget(Memo, 1);
    layout->addWidget(paBottom);
    resize(DesignWidth, DesignHeight);
}

void TMemoDialog::Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& AText,
                        bool UseCommaText)
{
    PlaceFormAt(this, APos);
    setWindowTitle(Titel);
    Descriptor->setText(Desc);

    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString shown = UseCommaText ? CommaTextToList(AText).join(u'\n') : AText;
    // MemoLines splits at LF alone, so a CR left here would stay at the end of each measured line.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Memo->setPlainText(shown);
    const int widest = GetMaxListWidth(MemoLines(shown), Memo->font());
    Memo->setToolTip(Desc);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->moveCursor(QTextCursor::End);

    // Uses the position PlaceFormAt has just given the dialog, so the limit comes from the monitor
    // it will appear on.
    const int width = MemoClientWidth(this->width(), widest, WorkAreaAt(pos()).width());
    if (width != this->width()) {
        resize(width, height());
        // Grown to the right, the dialog must still lie inside the work area.
        KeepFormInWorkArea(this);
    }
    Memo->setFocus();
}

QString TMemoDialog::Collect(bool UseCommaText) const
{
    const QStringList lines = MemoLines(Memo->toPlainText());
    if (UseCommaText)
        return ListToCommaText(lines);
    // Each line gets its own CR LF: "a\nb" in the memo comes back as "a\r\nb\r\n", and an empty
    // memo as an empty text.
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

bool TMemoDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText,
                          bool UseCommaText)
{
    Setup(APos, Titel, Desc, AText, UseCommaText);
    // exec runs a nested event loop in which the dialog may be deleted. The pointer is then null
    // and has to be tested before any member is read; AText stays unchanged.
    QPointer<TMemoDialog> self(this);
    const int result = exec();
    if (!self || result != QDialog::Accepted)
        return false;
    AText = Collect(UseCommaText);
    return true;
}

void TMemoDialog::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

bool EditMemoText(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText)
{
    TMemoDialog dialog;
    return dialog.Execute(APos, Titel, Desc, AText, false);
}
