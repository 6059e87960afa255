/*
 * Switches the application between its start-up style and a named dark style, and turns 32-bit
 * colour values into colours of the active palette. One shared record, filled on first use after
 * the QApplication exists, holds the style names and the start-up palette; the switching code
 * picks a style from it, and the element colour queries use it to decide whether to return their
 * fallback. SetDarkStyleName belongs after the QApplication is created and before SetStyleMode.
 */
#include "foundation/gui/StyleUtils.h"

#include "platform/ColorSchemePortal.h"
#include "platform/gui/DarkStyle.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QStyle>

#include <cmath>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcStyle, "qv.foundation.style", QtWarningMsg)

struct TStyleState
{
    // While false, SetStyleMode does nothing and the GetStyle routines return their fallbacks.
    bool Captured = false;
    QString StartupStyle;
    QString LightStyle;
    QString DarkStyle;
    QPalette StartupPalette;
};

// The start-up style exists only once the QApplication does, so it is taken on first use, not when the
// program's statics are made.
TStyleState& State()
{
    static TStyleState state;
    if (!state.Captured && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        state.StartupStyle = StyleName(QApplication::style());
        // Both modes begin as the start-up style, so switching changes nothing until
        // SetDarkStyleName names another; a name stored before this point is overwritten here.
        state.LightStyle = state.StartupStyle;
        state.DarkStyle = state.StartupStyle;
        state.StartupPalette = QGuiApplication::palette();
        state.Captured = true;
    }
    return state;
}

bool IsSystemColor(TColor Color)
{
    // System colours are negative as int32_t, so the test needs the unsigned value: 0xFF000005 is
    // above the limit, 0x00FFFFFF just below it.
    return static_cast<uint32_t>(Color) >= 0x1000000u;
}

struct TRoleRef
{
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// Gives no role for a system colour outside the table; TColorToQColor then yields black, while
// GetStyleSystemColor returns the value as it came.
std::optional<TRoleRef> SystemColorRole(TColor Color)
{
    switch (Color) {
    case clWindow:
        return TRoleRef{QPalette::Active, QPalette::Base};
    case clWindowText:
        return TRoleRef{QPalette::Active, QPalette::Text};
    case clHighlight:
        return TRoleRef{QPalette::Active, QPalette::Highlight};
    case clHighlightText:
        return TRoleRef{QPalette::Active, QPalette::HighlightedText};
    case clBtnFace:
        return TRoleRef{QPalette::Active, QPalette::Button};
    case clBtnShadow:
        return TRoleRef{QPalette::Active, QPalette::Dark};
    case clGrayText:
        return TRoleRef{QPalette::Disabled, QPalette::Text};
    case clBtnText:
        return TRoleRef{QPalette::Active, QPalette::ButtonText};
    case clBtnHighlight:
        return TRoleRef{QPalette::Active, QPalette::Light};
    default:
        return std::nullopt;
    }
}

TColor PaletteColor(TRoleRef Ref)
{
    return QColorToTColor(QGuiApplication::palette().color(Ref.Group, Ref.Role));
}

} // namespace

bool IsWindowsDarkMode()
{
    return ColorSchemePortal::ColorScheme() == ColorSchemePortal::PreferDark;
}

void SetDarkStyleName(const QString& Name)
{
    TStyleState& state = State();
    state.LightStyle = state.StartupStyle;
    state.DarkStyle = Name;
}

void SetStyleMode(bool Dark)
{
    TStyleState& state = State();
    if (!state.Captured)
        return;
    const QString name = Dark ? state.DarkStyle : state.LightStyle;
    if (StyleName(QApplication::style()).compare(name, Qt::CaseInsensitive) == 0)
        return;
    QStyle* style = CreateStyleByName(name);
    if (style == nullptr) {
        qCWarning(lcStyle, "Style \"%s\" is not available; the active style stays", qUtf8Printable(name));
        return;
    }
    // QApplication owns the style from here and deletes the one it replaces, so no pointer to the
    // old style may be kept.
    QApplication::setStyle(style);
    // The desktop's palette would override the dark style's own colours; the start-up palette brings the
    // desktop's back.
    QApplication::setPalette(qobject_cast<TDarkStyle*>(style) != nullptr ? style->standardPalette()
                                                                         : state.StartupPalette);
}

void ApplyWindowsStyleMode()
{
    SetStyleMode(IsWindowsDarkMode());
}

bool IsPlainStyleActive()
{
    const TStyleState& state = State();
    // Compared by name, not by object: going back to light creates a new instance of the start-up
    // style, and that counts as plain again.
    return !state.Captured || StyleName(QApplication::style()).compare(state.StartupStyle, Qt::CaseInsensitive) == 0;
}

TColor GetStyleColor(TStyleColor Element, TColor Fallback)
{
    if (IsPlainStyleActive())
        return Fallback;
    switch (Element) {
    case TStyleColor::scPanel:
    case TStyleColor::scWindow:
        return PaletteColor({QPalette::Active, QPalette::Window});
    case TStyleColor::scButtonNormal:
        return PaletteColor({QPalette::Active, QPalette::Button});
    case TStyleColor::scComboBox:
    case TStyleColor::scListView:
        return PaletteColor({QPalette::Active, QPalette::Base});
    case TStyleColor::scButtonPressed:
    case TStyleColor::scHintGradientEnd:
        return PaletteColor({QPalette::Active, QPalette::Highlight});
    }
    return Fallback;
}

TColor GetStyleFontColor(TStyleFont Element, TColor Fallback)
{
    if (IsPlainStyleActive())
        return Fallback;
    switch (Element) {
    case TStyleFont::sfComboBoxItemNormal:
    case TStyleFont::sfListItemTextNormal:
        return PaletteColor({QPalette::Active, QPalette::Text});
    case TStyleFont::sfComboBoxItemSelected:
        return PaletteColor({QPalette::Active, QPalette::HighlightedText});
    case TStyleFont::sfComboBoxItemDisabled:
        return PaletteColor({QPalette::Disabled, QPalette::Text});
    }
    return Fallback;
}

// The result may still be a system colour, under the start-up style or for an index without a
// role, so painting code has to pass it through TColorToQColor.
TColor GetStyleSystemColor(TColor Color)
{
    if (IsPlainStyleActive())
        return Color;
    const std::optional<TRoleRef> ref = SystemColorRole(Color);
    return ref ? PaletteColor(*ref) : Color;
}

// System colours are reduced to plain RGB first, so the arithmetic sees channel bytes alone. Black
// against pure red, 0x000000 and 0x0000FF, gives sqrt(65025 / 3) = 147.2, so 147; black against
// white gives 255. Two different system colours without a role both resolve to black and come out
// as 0.
int ColorDistance(TColor A, TColor B)
{
    if (A == B)
        return 0;
    if (IsSystemColor(A) != IsSystemColor(B))
        return 255;
    // Two system colours: their index bytes say nothing about how far apart they look.
    const uint32_t a = static_cast<uint32_t>(IsSystemColor(A) ? QColorToTColor(TColorToQColor(A)) : A);
    const uint32_t b = static_cast<uint32_t>(IsSystemColor(B) ? QColorToTColor(TColorToQColor(B)) : B);
    const int dr = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(std::sqrt((dr * dr + dg * dg + db * db) / 3.0)));
}

QColor TColorToQColor(TColor Color)
{
    if (IsSystemColor(Color)) {
        const std::optional<TRoleRef> ref = SystemColorRole(Color);
        return ref ? QGuiApplication::palette().color(ref->Group, ref->Role) : QColor(Qt::black);
    }
    // Red sits in the low byte, so 0x00FF0000 is blue here, unlike QRgb, where the same bits are
    // red.
    const auto c = static_cast<uint32_t>(Color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TColor QColorToTColor(const QColor& Color)
{
    const QRgb rgb = Color.rgb();
    // The high byte stays 0 and alpha is dropped, so the result never counts as a system colour;
    // QColor(1, 2, 3) becomes 0x00030201.
    return static_cast<TColor>(static_cast<uint32_t>(qRed(rgb)) | (static_cast<uint32_t>(qGreen(rgb)) << 8) |
                               (static_cast<uint32_t>(qBlue(rgb)) << 16));
}
