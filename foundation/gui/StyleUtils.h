#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

// Light and dark style of the programs. The light style is the one the program started with (the
// desktop's style and palette); the dark style is a named style, "Windows10 Dark" in the programs (Fusion
// with a dark palette, platform/gui/DarkStyle.h). The start-up style is taken on the first call made after
// the QApplication exists; before that the routines change nothing.
//
// Owner-drawn controls ask for the colours of the active style. Colours are the suite's 32-bit values
// 0x00BBGGRR; the system colours carry 0xFF in the high byte and their index in the low byte. The elements
// map onto palette roles of the active palette:
//   scPanel, scWindow                   -> Window
//   scButtonNormal                      -> Button
//   scComboBox, scListView              -> Base
//   scButtonPressed, scHintGradientEnd  -> Highlight
//   sfComboBoxItemNormal, sfListItemTextNormal -> Text
//   sfComboBoxItemSelected              -> HighlightedText
//   sfComboBoxItemDisabled              -> Text of the disabled group
// and the system colours:
//   clWindow -> Base, clWindowText -> Text, clHighlight -> Highlight, clHighlightText -> HighlightedText,
//   clBtnFace -> Button, clBtnShadow -> Dark, clGrayText -> disabled Text, clBtnText -> ButtonText,
//   clBtnHighlight -> Light.

using TColor = int32_t;

constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clHighlight = static_cast<TColor>(0xFF00000Du);
constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000Eu);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010u);
constexpr TColor clGrayText = static_cast<TColor>(0xFF000011u);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012u);
constexpr TColor clBtnHighlight = static_cast<TColor>(0xFF000014u);

enum class TStyleColor {
    scButtonNormal,
    scButtonPressed,
    scComboBox,
    scHintGradientEnd,
    scListView,
    scPanel,
    scWindow
};
enum class TStyleFont { sfComboBoxItemDisabled, sfComboBoxItemNormal, sfComboBoxItemSelected, sfListItemTextNormal };

// True when the desktop prefers dark applications (the portal's colour scheme 1); false when it prefers
// light, states no preference or does not answer.
bool IsWindowsDarkMode();

// Light style := the start-up style; dark style := Name.
void SetDarkStyleName(const QString& Name);

// Activates the dark or the light style unless the active style already has that name (case ignored). A
// style that does not exist leaves the active style and logs a warning.
void SetStyleMode(bool Dark);

// SetStyleMode(IsWindowsDarkMode()).
void ApplyWindowsStyleMode();

// True while the start-up style is active; the colour routines then return their fallbacks.
bool IsPlainStyleActive();

TColor GetStyleColor(TStyleColor Element, TColor Fallback);
TColor GetStyleFontColor(TStyleFont Element, TColor Fallback);

// A system colour as the active style shows it; other colours, and every colour while the start-up style
// is active, come back unchanged.
TColor GetStyleSystemColor(TColor Color);

// 0 for equal values; 255 when exactly one is a system colour; otherwise the root mean square of the
// red, green and blue differences, rounded half to even (0..255). Two different system colours are
// compared by the colours the active palette gives them.
int ColorDistance(TColor A, TColor B);

// Conversions for painting; system colours resolve through the active palette (an unknown one is black).
QColor TColorToQColor(TColor Color);
TColor QColorToTColor(const QColor& Color);
