#pragma once

// The combo box routines of the history lists (foundation/ListUtils.h): a combo's items are its history, stored
// under the keys "History" + index.

#include "foundation/ListUtils.h"

#include <QString>

class QComboBox;

// The two looks of an editable history combo. A simple combo is an edit field without the drop-down button, for
// when there is nothing to choose from; a drop-down combo shows the button. The simple look is made by a style
// sheet of ours, so a combo box handled here carries no style sheet of its own.
enum class TComboStyle { Simple, DropDown };

void SetComboStyle(QComboBox* Combo, TComboStyle Style);
TComboStyle ComboStyle(const QComboBox* Combo);

// Loads the combo's items from Section (MaxCount < 0: as many as the drop-down shows; a missing section keeps the
// items), selects the first item when there is one, and makes the combo a drop-down one when it has two or more
// items, else a simple one.
void LoadHistoryCombo(const QString& IniName, const QString& Section, QComboBox* Combo, int MaxCount,
                      bool ReplaceQuotes);
// Saves the combo's items (MaxCount < 0: as many as the drop-down shows). Returns the error code of writing the
// file (platform/WinErrors.h).
int SaveHistoryCombo(const QString& IniName, const QString& Section, bool Erase, const QComboBox* Combo, int MaxCount,
                     bool ReplaceQuotes);
// Puts Text at the top of the combo's items (AddToHistory, at most as many items as the drop-down shows), selects
// it, and makes the combo a simple one with at most one item, else a drop-down one.
void AddToHistoryCombo(QComboBox* Combo, const QString& Text);
