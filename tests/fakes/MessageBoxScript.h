#pragma once

// Answers the suite's message boxes in a test. While an object lives, every box (ErrorDialog,
// ConfirmDialog, ...) is recorded and answered with the next queued answer; with the queue empty, a box
// gets the answer of a box left alone (MsgDialogDefaultResult). Nothing is shown and nothing waits.
//
// Header-only, so that test programs that use it link it with their own libraries.

#include "foundation/ShowMessageDlg.h"
#include "tests/fakes/ScopedInstall.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

class MessageBoxScript : public MessageBoxHandler
{
public:
    explicit MessageBoxScript(QList<TModalResult> Answers = {}) : FAnswers(std::move(Answers)) {}

    void Queue(TModalResult Answer)
    {
        QMutexLocker lock(&FMutex);
        FAnswers.append(Answer);
    }

    // The boxes asked for, in order.
    QList<TMsgBox> Shown() const
    {
        QMutexLocker lock(&FMutex);
        return FShown;
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const TMsgBox& box : Shown())
            texts << box.Text;
        return texts;
    }

    TModalResult Answer(const TMsgBox& Box) override
    {
        QMutexLocker lock(&FMutex);
        FShown.append(Box);
        return FAnswers.isEmpty() ? MsgDialogDefaultResult(Box) : FAnswers.takeFirst();
    }

private:
    mutable QMutex FMutex;
    QList<TModalResult> FAnswers;
    QList<TMsgBox> FShown;
    TScopedInstall<MessageBox> FInstall{this};
};
