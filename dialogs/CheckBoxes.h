#pragma once

// Two controls with check marks: TCheckComboBox, a drop-down list whose items can be checked (the closed box
// shows the short names of the checked items), and TCheckGroupBox, a group box whose caption is a check box
// that enables its child controls.

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <bitset>
#include <cstdint>

class QCheckBox;

// A set of item indexes 0 .. 255.
using TSelected = std::bitset<256>;

// Items are written "long name|short name" (without "|" both names are the whole text); the list shows the
// long names behind check boxes, the closed box the short names of the checked items joined by "," (or the
// fixed Caption), and the hint HintPrefix followed by their long names. Clicking an item or pressing Space
// toggles it and leaves the list open. When nothing is checked, the item DefaultIndex is checked as the list
// closes (and at the next text calculation outside the open list).
class TCheckComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TCheckComboBox(QWidget* Parent = nullptr);

    // Sets the state of an item and reports it (CheckClick); an index outside the items is ignored.
    void SetChecked(int nIndex, bool Checked);
    // Adds an item with its state and returns its index.
    int AddChecked(const QString& Value, bool Checked);
    // False outside the items.
    bool IsChecked(int nIndex) const;
    void CheckAll(bool Checked);
    // The part of the item before the first "|" (the whole item without one).
    QString GetLongString(int AIndex) const;
    // The part after the first "|" (the whole item without one).
    QString GetShortString(int AIndex) const;

    // The number of checked items, after the texts were brought up to date.
    int CheckedCount();
    // The checked items among the first 256.
    TSelected SelectedIndexes() const;
    void SetSelectedIndexes(const TSelected& Value);
    // Bit i for each checked item i among the first 32.
    uint32_t Selected();
    void SetSelected(uint32_t Value);

    QString Caption() const { return FFixedText; }
    void SetCaption(const QString& Value);
    QString HintPrefix() const { return FHintPrefix; }
    void SetHintPrefix(const QString& Value);
    int DefaultIndex() const { return FDefaultIndex; }
    // Unchecks the item at the old default index.
    void SetDefaultIndex(int Value);
    QColor ColorFocus() const { return FColorFocus; }
    void SetColorFocus(const QColor& Value);
    QColor ColorNotFocus() const { return FColorNotFocus; }
    void SetColorNotFocus(const QColor& Value);

    // The text the closed box shows: Caption when set, else the checked items' short names.
    QString DisplayText();

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void CheckClick();

protected:
    void paintEvent(QPaintEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TCheckItemDelegate;

    void Changed();
    void CalcText();
    void Toggle(int nIndex);

    QColor FColorFocus;
    QColor FColorNotFocus;
    int FCheckWidth;
    int FDefaultIndex = -1;
    int FCheckedCount = 0;
    QString FFixedText;
    QString FHintPrefix;
    QString sHint;
    bool bCalcText = true;
    bool FPopupShown = false;
};

// A group box whose caption is a check box; every child control but the check box is enabled exactly while
// the box is checked.
class TCheckGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit TCheckGroupBox(QWidget* Parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& Value);
    bool Checked() const;
    void SetChecked(bool Value);
    // Enables the children by the check state and passes the hint on to the check box.
    void Invalidate();

    QCheckBox* CheckBox;

Q_SIGNALS:
    void CheckClick();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void childEvent(QChildEvent* Event) override;

private:
    // Sizes the check box to its caption and check mark, plus a fifth.
    void FitCheckBox();

    int FCheckWidth;
};
