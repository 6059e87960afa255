#pragma once

// The popup list: a small borderless window with one list, dropped at a screen point (usually below a button)
// so that the user picks one entry with a single click. Every entry carries a number, which the selection
// callback receives. The window closes when an entry is clicked or when the user clicks elsewhere.
//
// The owner makes the window once and keeps it; each use fills it (Clear, Assign, Add...) and calls ShowList.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QListWidget;

// One entry of the list: its text and the number the selection callback receives.
struct TListSelectItem
{
    QString Text;
    int Number = 0;
};

using TOnSelect = std::function<void(int AIndex)>;

class TListSelectDialog : public QWidget
{
    Q_OBJECT

public:
    // Every entry is this high, in logical pixels.
    static constexpr int ItemHeight = 17;

    explicit TListSelectDialog(QWidget* Owner = nullptr);

    void Clear();
    // The entries become Items; AIndex >= 0 selects that entry.
    void Assign(const QList<TListSelectItem>& Items, int AIndex);
    // Appends Prefix + each of Items, in order, with the number 0.
    void AddList(const QStringList& Items, const QString& Prefix);
    // Appends AItem with the row at which it was inserted as its number (in a sorted list the position at
    // insertion time, which later insertions do not update).
    void Add(const QString& AItem);
    void AddItem(const QString& AItem, int AIndex);
    QString GetItem(int Index) const;
    int Count() const;

    // Sizes, places and shows the window; nothing happens without entries. AHeight: the window's client height
    // when it is not 0 and less than all entries need; otherwise all entries are shown, as far as the work area
    // holds them. APos: top-left corner on the screen, kept in the work area; a negative coordinate centres it.
    void ShowList(const QPoint& APos, int AHeight);

    // The least client width of the window (0 after creation).
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int Value) { FMinWidth = Value; }
    const TOnSelect& OnSelect() const { return FOnSelect; }
    void SetOnSelect(TOnSelect Value) { FOnSelect = std::move(Value); }
    QColor BakColor() const;
    void SetBakColor(const QColor& Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);

    QListWidget* lbSelect;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ItemClicked();
    int AppendItem(const QString& Text, int Number);

    int FMinWidth = 0;
    bool FSorted = true;
    TOnSelect FOnSelect;
};

// The client size ShowList gives the window: TextWidth is the widest entry text, Count the number of entries.
// WorkHeight caps an unbounded height (0: no cap).
QSize ListSelectClientSize(int TextWidth, int Count, int MinWidth, int AHeight, int WorkHeight);
