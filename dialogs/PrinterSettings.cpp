/*
 * Fills a TPrinterSettings either with fixed defaults or from one section of an ini file. The name
 * of that file is kept in a file-wide variable, so ViewerIniName answers with whatever the last
 * LoadPrinterSettings call received.
 */
#include "dialogs/PrinterSettings.h"

#include "platform/MemIniFile.h"

namespace {

QString GViewerIniName;

} // namespace

void InitPrinterSettings(TPrinterSettings& PrtSettings)
{
    PrtSettings.PrtName.clear();
    PrtSettings.Margins.Top = 150;
    PrtSettings.Margins.Bottom = 150;
    PrtSettings.Margins.Left = 200;
    PrtSettings.Margins.Right = 100;
    PrtSettings.FontName = QStringLiteral("Courier New");
    PrtSettings.FontSize = 10;
    PrtSettings.FontStyle = {};
    PrtSettings.Orientation = poPortrait;
}

void LoadPrinterSettings(const QString& AIniName, const QString& ASection, TPrinterSettings& PrtSettings)
{
    // Stored before the check below, so a call with an empty section still changes what
    // ViewerIniName returns.
    GViewerIniName = AIniName;
    if (AIniName.isEmpty() || ASection.isEmpty())
        return;
    const TMemIniFile ini(AIniName);
    PrtSettings.PrtName = ini.ReadString(ASection, QStringLiteral("Printer"), QString());
    // The fallbacks from here on repeat the values set by InitPrinterSettings; change both
    // together.
    PrtSettings.Margins.Top = ini.ReadInteger(ASection, QStringLiteral("TopMargin"), 150);
    PrtSettings.Margins.Bottom = ini.ReadInteger(ASection, QStringLiteral("BottomMargin"), 150);
    PrtSettings.Margins.Left = ini.ReadInteger(ASection, QStringLiteral("LeftMargin"), 200);
    PrtSettings.Margins.Right = ini.ReadInteger(ASection, QStringLiteral("RightMargin"), 100);
    PrtSettings.FontName = ini.ReadString(ASection, QStringLiteral("FontName"), QStringLiteral("Courier New"));
    PrtSettings.FontSize = ini.ReadInteger(ASection, QStringLiteral("FontSize"), 10);
    PrtSettings.FontStyle = FontStylesFromBits(ini.ReadInteger(ASection, QStringLiteral("FontStyle"), 0) & 0xFF);
    // Any stored number other than 1 gives portrait.
    PrtSettings.Orientation =
        ini.ReadInteger(ASection, QStringLiteral("Orientation"), 0) == 1 ? poLandscape : poPortrait;
}

QString ViewerIniName()
{
    return GViewerIniName;
}

TFontStyles FontStylesFromBits(int Bits)
{
    // Higher bits are dropped: 0x15 gives the same styles as 0x05.
    return TFontStyles::fromInt(Bits & 0x0F);
}
