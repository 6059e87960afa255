#pragma once

#include <QPalette>
#include <QProxyStyle>
#include <QString>

class QStyle;

// The programs' dark style "Windows10 Dark": the toolkit's Fusion style drawn with a dark palette. The
// desktop's palette would win over a style's standard palette, so whoever activates this style also sets
// its standardPalette() as the application palette.
class TDarkStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static const QString Name;

    TDarkStyle();
    QPalette standardPalette() const override;
};

// The name of Style: the toolkit's key for its own styles, the object name for ours.
QString StyleName(const QStyle* Style);

// A new style of that name (case ignored): the dark style or one of the toolkit's; nullptr when there is
// none. The caller owns it.
QStyle* CreateStyleByName(const QString& Name);
