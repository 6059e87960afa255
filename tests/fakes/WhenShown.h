#pragma once

// Answers a modal dialog that the code under test opens and waits for, as the user would: WhenShown polls for the
// next modal dialog of kind T and runs Action on it once it is shown. Several can wait at once for dialogs of
// different kinds that open one after another.

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <functional>

template <class T> void WhenShown(QObject* Context, std::function<void(T&)> Action)
{
    auto* poll = new QTimer(Context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, Action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            Action(*dialog);
        }
    });
    poll->start();
}
