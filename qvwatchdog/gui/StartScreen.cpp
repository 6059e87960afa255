/*
 * Builds an undecorated window with the application icon above a bold line of text and shows it
 * centred. The constructor fixes colours, font and layout; ShowMsg then sets the text, fits the
 * window to it and places it, in that order.
 */
#include "qvwatchdog/gui/StartScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace QvWatchdog {

namespace {

constexpr int PictureSize = 64;

} // namespace

TStartScreen::TStartScreen(QWidget* Parent)
    : QFrame(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // White, as the picture's background, whatever the colour scheme.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    imgPicture = new QLabel(this);
    imgPicture->setAlignment(Qt::AlignCenter);
    const QIcon icon = QApplication::windowIcon();
    // Without an application icon the label is hidden, and the layout gives it no space.
    if (!icon.isNull())
        imgPicture->setPixmap(icon.pixmap(PictureSize));
    imgPicture->setVisible(!icon.isNull());
    lblVers = new QLabel(this);
    lblVers->setTextFormat(Qt::PlainText);
    lblVers->setAlignment(Qt::AlignCenter);
    QFont font = lblVers->font();
    font.setBold(true);
    lblVers->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(imgPicture);
    layout->addWidget(lblVers);
}

void TStartScreen::ShowMsg(const QString& VersInfo)
{
    lblVers->setText(VersInfo);
    // The size has to be final before centring: a window 200 wide on a screen 1920 wide goes to x
    // = 860.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // Centres on the whole screen rather than the work area, so a taskbar does not shift the
        // window.
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
}

} // namespace QvWatchdog
