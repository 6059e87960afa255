#pragma once

// Counting the widgets a piece of code builds, for the tests that an unattended run builds none.

#include <QApplication>
#include <QEvent>
#include <QObject>

// Counts the widgets built while it lives: each one receives a Create event from its constructor.
class TWidgetCounter : public QObject
{
public:
    TWidgetCounter() { QApplication::instance()->installEventFilter(this); }
    ~TWidgetCounter() override { QApplication::instance()->removeEventFilter(this); }
    TWidgetCounter(const TWidgetCounter&) = delete;
    TWidgetCounter& operator=(const TWidgetCounter&) = delete;

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Create && Watched->isWidgetType())
            ++Count;
        return false;
    }

    int Count = 0;
};
