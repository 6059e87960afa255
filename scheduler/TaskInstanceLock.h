#pragma once

// Who runs a stored task now. One run helper at a time owns a task's runs: it holds the task's instance lock, a
// lock file in the store's folder ".running", for as long as it lives. A start of the task while the owner lives
// (a second helper, a start by hand through the scheduler) is handed to the owner through the task's mailbox, a
// text file beside the lock with one line per start, so that the task's policy for a second instance is decided in
// one place. The instance lock and the mailbox change only under a short lock of their own: a start is never lost
// between an owner that is just ending and a start that still sees it.
//
// The lock file names the owner's process; an owner that died (a stopped service) leaves a stale lock that the
// next claim takes over.

#include <QLockFile>
#include <QString>
#include <QStringList>

class TTaskInstanceLock
{
public:
    // The lock of task Id in the store whose folder is StoreRoot.
    TTaskInstanceLock(const QString& StoreRoot, const QString& Id);
    ~TTaskInstanceLock();
    TTaskInstanceLock(const TTaskInstanceLock&) = delete;
    TTaskInstanceLock& operator=(const TTaskInstanceLock&) = delete;

    enum class TClaim { Owner, HandedOver, Failed };
    // Becomes the owner when no one owns the task's runs (starts left by a dead owner are dropped); otherwise puts
    // Start, one line of text, into the owner's mailbox. Failed when the lock files cannot be made or the owner's
    // mailbox not written; Error then says why.
    TClaim ClaimOrHandOver(const QString& Start, QString& Error);
    // Puts Start into the owner's mailbox when the task has an owner; false (and nothing written) when it has none.
    bool HandOver(const QString& Start, QString& Error);
    // The owner's starts waiting in the mailbox, oldest first; the mailbox is emptied.
    QStringList TakeStarts();
    // Ends the ownership, unless starts wait: then false with the starts in Starts (the mailbox is emptied, the
    // ownership kept).
    bool Release(QStringList& Starts);

private:
    enum class TProbe { Free, Held, Failed };
    // Under the guard: takes the instance lock when it is free (kept when Keep, else let go at once).
    TProbe Probe(bool Keep, QString& Error);
    bool Append(const QString& Start, QString& Error) const;
    QStringList ReadAndClear() const;

    QString FDir;
    QString FMailbox;
    QString FGuardFile;
    QLockFile FInstance;
};
