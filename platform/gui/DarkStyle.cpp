/*
 * Draws Fusion in dark colours and maps style names to style objects and back. The dark style is
 * constructed directly and not by QStyleFactory, so the object name set in its constructor is what
 * lets StyleName report a name that CreateStyleByName accepts again.
 */
#include "platform/gui/DarkStyle.h"

#include <QColor>
#include <QStyleFactory>

const QString TDarkStyle::Name = QStringLiteral("Windows10 Dark");

TDarkStyle::TDarkStyle() : QProxyStyle(QStringLiteral("Fusion"))
{
    setObjectName(Name);
}

QPalette TDarkStyle::standardPalette() const
{
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    const QColor text(0xf0, 0xf0, 0xf0);
    const QColor disabledText(0x7f, 0x7f, 0x7f);
    const QColor highlight(0x2a, 0x82, 0xda);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    palette.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x25));
    palette.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Link, highlight);
    palette.setColor(QPalette::LinkVisited, QColor(0x82, 0x5a, 0xda));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group sets the role for all groups, so these Disabled colours must come
    // after the general ones. Text, for example, is first 0xf0 grey everywhere and then 0x7f grey
    // for disabled widgets only; in the reverse order the general call would overwrite it.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

QString StyleName(const QStyle* Style)
{
    if (Style == nullptr)
        return QString();
    // A style built with new has no factory key, so name() is empty and the object name answers
    // instead.
    return Style->name().isEmpty() ? Style->objectName() : Style->name();
}

QStyle* CreateStyleByName(const QString& Name)
{
    // Tested before the factory is asked, as the dark style is made here; "windows10 dark" matches
    // too.
    if (Name.compare(TDarkStyle::Name, Qt::CaseInsensitive) == 0)
        return new TDarkStyle;
    return QStyleFactory::create(Name);
}
