#include "qvwatchdog/BackupThread.h"

#include "foundation/Clock.h"
#include "foundation/PathUtils.h"
#include "foundation/QvIntegration.h"
#include "platform/FileHandles.h"
#include "qvwatchdog/MonTask.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/XlFileUtils.h"

#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int CopyBufferSize = 0x80000;

bool IsWarningCode(int Code)
{
    return (static_cast<uint32_t>(Code) & 0xF00) == CopyError::ClassWarning;
}

// The outcome of one file.
struct TFileResult
{
    int Code = 0;
    int Versions = 0; // renames of the version rotation that were done
    QString Detail;   // the system's text behind a failure
};

} // namespace

QString LogDateTimeText()
{
    return QLocale::c().toString(Clock::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString BackupTargetName(const TBackupJob& Job, const QString& Source)
{
    const QString base = Job.Drv.isEmpty() ? Job.Dest : AddPath(Job.Dest, DriveToFolderName(Job.Drv, Source));
    return AddPath(base, RemoveDrive(Source));
}

QString BackupVersionName(const QString& Target, int Number, const QString& Suffix)
{
    return InsertBeforeExtension(Target, QStringLiteral(".bak-%1").arg(Number)) + Suffix;
}

struct TBackupThread::TWorker
{
    std::thread Thread;
    std::atomic<bool> Cancelled{false};
    std::mutex Mutex;
    TWinCopyThread* Copy = nullptr; // the copy in progress, guarded by Mutex

    // Copies Source to Write with a copy thread and waits for it.
    TFileResult RunCopy(const QString& Source, const QString& Write, TCopyOptions Options)
    {
        TFileResult result;
        if (Cancelled.load()) {
            result.Code = CopyError::UserBreak | CopyError::OpCopy;
            return result;
        }
        TWinCopyThread copy(Source, Write, nullptr, Options, true, CopyBufferSize);
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Copy = &copy;
            if (Cancelled.load())
                copy.CancelThread();
        }
        copy.start();
        copy.wait();
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Copy = nullptr;
        }
        result.Code = copy.ErrorCode();
        result.Detail = copy.SysErrorMsg();
        return result;
    }

    void Cancel()
    {
        Cancelled = true;
        std::lock_guard<std::mutex> lock(Mutex);
        if (Copy != nullptr)
            Copy->CancelThread();
    }

    // Copies one file of the job and moves its versions up.
    TFileResult BackupFile(const TBackupJob& Job, const TMatchList& NoComp, const QString& Source)
    {
        const QString target = BackupTargetName(Job, Source);
        TCopyOptions options{coOverwrite, coAttributes, coTimeStamp};
        const bool exempt = NoComp.Contains(GetExtension(Source));
        QString suffix;
        if (Job.Compress == CompressGzip && !exempt) {
            options += coCompress;
            suffix = QStringLiteral(".gz");
        } else if (Job.Compress == CompressZip) {
            options += coZipCompress;
            if (!exempt)
                options += coCompress;
            suffix = QStringLiteral(".zip");
        }
        ForceDirectoriesXL(QFileInfo(target).path());
        const QString final = target + suffix;
        // Without versions the copy thread replaces the old copy in one step itself.
        const bool rotate = Job.Retain > 0 && FileExistsXL(final, false);
        const QString write = rotate ? final + QStringLiteral(".tmp") : final;
        TFileResult result = RunCopy(Source, write, options);
        if (!rotate || (result.Code != 0 && !IsWarningCode(result.Code)))
            return result;

        int rc = 0;
        for (int j = Job.Retain; j >= 2 && rc == 0; --j) {
            const QString older = BackupVersionName(target, j - 1, suffix);
            if (!FileExistsXL(older, false))
                continue;
            rc = FileHandles::ReplaceFile(older, BackupVersionName(target, j, suffix));
            if (rc == 0)
                ++result.Versions;
        }
        const QString first = BackupVersionName(target, 1, suffix);
        if (rc == 0) {
            rc = FileHandles::ReplaceFile(final, first);
            if (rc == 0) {
                ++result.Versions;
                rc = FileHandles::ReplaceFile(write, final);
                // The previous copy goes back under its name rather than leaving none there.
                if (rc != 0 && FileHandles::ReplaceFile(first, final) == 0)
                    --result.Versions;
            }
        }
        if (rc != 0) {
            DeleteFileXL(write, false);
            result.Code = CopyError::RenameTemp;
            result.Detail = SystemErrorText(rc);
        }
        return result;
    }
};

TBackupThread::TBackupThread(TBackupJob Job, TLineEvent OnLine, TDoneEvent OnDone)
    : FJob(std::move(Job)), FOnLine(std::move(OnLine)), FOnDone(std::move(OnDone)), FWorker(std::make_unique<TWorker>())
{
    FWorker->Thread = std::thread([this, worker = FWorker.get(), job = FJob] {
        TMatchList noComp;
        noComp.SetCommaText(job.NoComp);
        QStringList failed;
        for (const QString& name : job.Files) {
            const QString source = AddPath(job.Base, name);
            TFileResult result;
            try {
                result = worker->BackupFile(job, noComp, source);
            } catch (...) {
                result.Code = CopyError::Write | CopyError::OpCopy;
            }
            const bool ok = result.Code == 0 || IsWarningCode(result.Code);
            if (!ok)
                failed.append(name);
            QString line = LogDateTimeText() + QStringLiteral(" - ") +
                           QStringLiteral("%1").arg(job.Id, 2, 10, QChar(u'0')) + QStringLiteral(": ") + source +
                           QStringLiteral(" => ") + job.Dest;
            if (result.Versions > 0)
                line += QStringLiteral(" (+%1)").arg(result.Versions);
            if (result.Code != 0) {
                line += QStringLiteral("\r\n  *** ") + CopyErrorText(static_cast<uint32_t>(result.Code));
                if (!result.Detail.isEmpty())
                    line += QStringLiteral(" (") + result.Detail + u')';
            }
            QMetaObject::invokeMethod(
                this, [this, line] { Deliver(line); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this, [this, failed] { Finish(failed); }, Qt::QueuedConnection);
    });
}

TBackupThread::~TBackupThread()
{
    FWorker->Cancel();
    if (FWorker->Thread.joinable())
        FWorker->Thread.join();
}

void TBackupThread::Deliver(const QString& Line)
{
    if (FOnLine)
        FOnLine(Line);
}

void TBackupThread::Finish(const QStringList& Failed)
{
    FFailed = Failed;
    FFinished = true;
    if (FOnDone)
        FOnDone(*this);
}
