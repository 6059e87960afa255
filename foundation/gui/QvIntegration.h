#pragma once

// The parts of the main-program integration (foundation/QvIntegration.h) that need widgets or the desktop:
// the suite's help, the volume-name toggle of a path field with its error box at the mouse, hints of a form's
// controls, and the history of a combo box.

#include <QString>

class QComboBox;
class QWidget;

// Opens the help in the desktop's browser: the page Topic ("qv-starter.html", or "qv-options.html#mail" for a
// place in the page) in the folder of the help's start page (GetHelpFileName), or the start page when Topic is
// empty. When the page is missing, the error box "Help is not available on this system!"; when the desktop has no
// program to show it, an error box with the page's file:// address to open by hand.
void ShowHelp(const QString& Topic);

// The other form of Path: a volume-name path becomes the path below its volume's mount point (asking for the
// medium; empty when the user cancels); a path on a local or removable file system with a label becomes
// ":LABEL:" followed by the path below its mount point. Otherwise the error box at the mouse says "No volume
// name available for " with the path's drive, and the result is empty.
QString ToggleVolumePath(const QString& Path);

// Whether the controls inside Control, at every depth, show their tool tips.
void SetShowHints(QWidget* Control, bool Value);

// Puts the combo's own text at the top of its history (AddToHistoryCombo, foundation/gui/ListUtils.h).
void AddTextToHistoryCombo(QComboBox* Combo);
