#include "scheduler/TaskInstanceLock.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/Translate.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The guard is held for a few file operations only; a wait beyond this means its holder hangs.
constexpr int GuardWaitMs = 5000;

} // namespace

TTaskInstanceLock::TTaskInstanceLock(const QString& StoreRoot, const QString& Id)
    : FDir(StoreRoot + QStringLiteral("/.running")), FMailbox(FDir + u'/' + Id + QStringLiteral(".starts")),
      FGuardFile(FDir + u'/' + Id + QStringLiteral(".guard")), FInstance(FDir + u'/' + Id + QStringLiteral(".lock"))
{
    // An owner holds the lock as long as its runs last: only a dead owner makes it stale, never its age.
    FInstance.setStaleLockTime(0);
}

TTaskInstanceLock::~TTaskInstanceLock()
{
    if (!FInstance.isLocked())
        return;
    QStringList dropped;
    Release(dropped);
    FInstance.unlock();
}

TTaskInstanceLock::TProbe TTaskInstanceLock::Probe(bool Keep, QString& Error)
{
    if (FInstance.tryLock(0)) {
        if (!Keep)
            FInstance.unlock();
        return TProbe::Free;
    }
    if (FInstance.error() == QLockFile::LockFailedError)
        return TProbe::Held;
    Error = SafeFormat(Tr("The run of the scheduled task cannot be marked in \"%s\"."), FDir);
    return TProbe::Failed;
}

bool TTaskInstanceLock::Append(const QString& Start, QString& Error) const
{
    QFile file(FMailbox);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write((Start + u'\n').toUtf8()) >= 0 &&
        file.flush())
        return true;
    Error = SafeFormat(Tr("The start cannot be handed to the running scheduled task: %s"), file.errorString());
    return false;
}

QStringList TTaskInstanceLock::ReadAndClear() const
{
    QFile file(FMailbox);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList starts = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    file.close();
    file.remove();
    return starts;
}

TTaskInstanceLock::TClaim TTaskInstanceLock::ClaimOrHandOver(const QString& Start, QString& Error)
{
    QLockFile guard(FGuardFile);
    if (!CreatePrivateDir(FDir) || !guard.tryLock(GuardWaitMs)) {
        Error = SafeFormat(Tr("The run of the scheduled task cannot be marked in \"%s\"."), FDir);
        return TClaim::Failed;
    }
    switch (Probe(true, Error)) {
    case TProbe::Free:
        // Starts meant for an owner that died went with it.
        ReadAndClear();
        return TClaim::Owner;
    case TProbe::Held:
        return Append(Start, Error) ? TClaim::HandedOver : TClaim::Failed;
    case TProbe::Failed:
        break;
    }
    return TClaim::Failed;
}

bool TTaskInstanceLock::HandOver(const QString& Start, QString& Error)
{
    QLockFile guard(FGuardFile);
    if (!QFileInfo::exists(FDir) || !guard.tryLock(GuardWaitMs))
        return false;
    return Probe(false, Error) == TProbe::Held && Append(Start, Error);
}

QStringList TTaskInstanceLock::TakeStarts()
{
    if (!QFileInfo::exists(FMailbox))
        return {};
    QLockFile guard(FGuardFile);
    if (!guard.tryLock(GuardWaitMs))
        return {};
    return ReadAndClear();
}

bool TTaskInstanceLock::Release(QStringList& Starts)
{
    QLockFile guard(FGuardFile);
    // Without the guard a start may be lost; the ownership still ends rather than being held for ever.
    guard.tryLock(GuardWaitMs);
    Starts = ReadAndClear();
    if (!Starts.isEmpty())
        return false;
    FInstance.unlock();
    return true;
}
