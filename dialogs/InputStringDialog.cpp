/*
 * Asks for one line of text in a fixed-size modal dialog. InputLine builds a dialog for one call
 * and runs Execute, which fills and places it through Setup, waits in exec() and reads the field
 * back through Collect. The caller's text changes only after OK.
 */
#include "dialogs/InputStringDialog.h"

#include "dialogs/FormHint.h"
#include "dialogs/InputTextDialog.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int DesignWidth = 311;
constexpr int DesignHeight = 106;
constexpr int Margin = 10;
constexpr int ButtonTop = 70;
constexpr int ButtonHeight = 25;
constexpr int ButtonWidth = 75;

} // namespace

TInputStringDialog::TInputStringDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrD("Edit text"));

    Descriptor = new QLabel(this);
    Descriptor->move(Margin, Margin);
    TextFeld = new QLineEdit(this);
    Descriptor->setBuddy(TextFeld);

    OKBtn = new QPushButton(TrD("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TrD("Cancel"), this);
    // Without auto-default, Enter on the focused Cancel button still goes to the default button,
    // OK.
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Setup measures from defWidth and not from the current width, so a long text in one call does
    // not leave the dialog wide for the next.
    defWidth = DesignWidth;
    SetClientWidth(defWidth);
}

void TInputStringDialog::SetClientWidth(int Width)
{
    setFixedSize(Width, DesignHeight);
    Descriptor->resize(Width - 2 * Margin, Descriptor->sizeHint().height());
    TextFeld->setGeometry(Margin, 30, Width - 2 * Margin, TextFeld->sizeHint().height());
    CancelBtn->setGeometry(Width - Margin - ButtonWidth, ButtonTop, ButtonWidth, ButtonHeight);
    // Laid out from the right edge: at width 311 Cancel starts at 226 and OK at 145.
    OKBtn->setGeometry(CancelBtn->x() - 6 - ButtonWidth, ButtonTop, ButtonWidth, ButtonHeight);
}

void TInputStringDialog::Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& AText)
{
    if (!Titel.isEmpty())
        setWindowTitle(Titel);
    Descriptor->setText(Desc);
    TextFeld->setText(AText);
    TextFeld->setToolTip(Desc);
    SetClientWidth(InputClientWidth(defWidth, TextFeld->fontMetrics().horizontalAdvance(AText)));
    TextFeld->setFocus();
    PlaceFormAt(this, APos);
}

QString TInputStringDialog::Collect() const
{
    return TextFeld->text();
}

bool TInputStringDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText)
{
    Setup(APos, Titel, Desc, AText);
    QPointer<TInputStringDialog> self(this);
    const int result = exec();
    // The parent may delete this dialog while exec() runs its event loop. The null test has to
    // come before any use of a member; AText belongs to the caller and stays untouched.
    if (!self || result != QDialog::Accepted)
        return false;
    AText = Collect();
    return true;
}

void TInputStringDialog::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

bool InputLine(const QPoint& APos, const QString& Titel, const QString& Desc, QString& AText)
{
    TInputStringDialog dialog;
    return dialog.Execute(APos, Titel, Desc, AText);
}
