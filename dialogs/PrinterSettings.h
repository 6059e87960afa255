#pragma once

// The text viewer's printer settings: their defaults and how they are read from the main program's settings
// file, which also keeps the viewer's window settings.

#include "foundation/QvSettings.h"

#include <QString>

// No printer name (the default printer), margins top 150, bottom 150, left 200, right 100 (tenths of a
// millimetre), "Courier New" 10 points without style, portrait. Feed stays as it is.
void InitPrinterSettings(TPrinterSettings& PrtSettings);
// Remembers AIniName as the file of the viewer's window settings (also when empty) and, when both names are
// given, reads PrtSettings from section ASection of that file; otherwise PrtSettings stays as it is.
void LoadPrinterSettings(const QString& AIniName, const QString& ASection, TPrinterSettings& PrtSettings);
// The file named by the last LoadPrinterSettings.
QString ViewerIniName();

// The font styles of a stored style number: its low four bits.
TFontStyles FontStylesFromBits(int Bits);
