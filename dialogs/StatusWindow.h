#pragma once

// A small modeless window with a status line, an information line, a progress bar and an optional Cancel
// button. The caller shows it, goes on working in the main thread (letting events through) and polls
// Stopped; it closes the window itself when done.

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class TNewProgressBar;

class TStatusWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TStatusWindow(QWidget* Parent = nullptr);

    // Shows the window at APos (a negative coordinate centres it on the main window) with the caption Titel
    // and the status line Stat; AllowBreak shows the Cancel button. When the window is not yet visible,
    // AInterval chooses the bar: >= 1 a block running across with that timer interval in ms, < 0 a position
    // bar at 0, 0 no bar. A window already visible keeps its bar, its place and, for an empty Titel, its
    // caption; it is repainted at once.
    void ShowStatus(const QPoint& APos, const QString& Titel, const QString& Stat, bool AllowBreak, int AInterval);

    // The status and information lines, shortened in the middle to the width of the bar.
    void SetStatus(const QString& Value);
    void SetInfo(const QString& Value);
    // The bar's position, kept between its minimum and maximum.
    void SetProgress(int Value);

    QLabel* StatusLabel;
    QLabel* ProgLabel;
    TNewProgressBar* pbStatus;
    QPushButton* btnCancel;
    // Set by Cancel, cleared by ShowStatus.
    bool Stopped = false;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayoutControls();
    void CenterCancelButton();
    QString FitText(const QLabel* Label, const QString& Text) const;
};
