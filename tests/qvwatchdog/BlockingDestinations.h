#pragma once

// Destinations for the copy threads that hold a copy up, installed as the copy threads' destination opener
// (TCopyDestination) for as long as they live. Header-only.
//
// TStuckDestination hangs as a file system that stopped answering does: opening a destination first opens a FIFO
// for writing, which blocks in the system call, deaf to any cancel, until Release opens the FIFO's other end.
// TSlowDestination writes each block Delay late, as a slow medium does: the copy moves, just slowly.

#include "transfer/ExtFileTools.h"
#include "transfer/HandleStream.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QIODevice>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TStuckDestination : public TCopyDestination
{
public:
    // Fifo: a name for the FIFO in a test folder.
    explicit TStuckDestination(const QString& Fifo) : FFifo(QFile::encodeName(Fifo))
    {
        FMade = ::mkfifo(FFifo.constData(), 0600) == 0;
    }
    ~TStuckDestination() override { Release(); }
    TStuckDestination(const TStuckDestination&) = delete;
    TStuckDestination& operator=(const TStuckDestination&) = delete;

    bool Made() const { return FMade; }
    // The copies that hang in the opener now.
    int Stuck() const { return FEntered.load() - FLeft.load(); }
    // Lets every hanging open go on and waits (at most 30 s) until each has left the opener; later opens no
    // longer hang.
    void Release()
    {
        FReleased = true;
        const int reader = ::open(FFifo.constData(), O_RDONLY | O_NONBLOCK);
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (Stuck() > 0 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (reader >= 0)
            ::close(reader);
    }

protected:
    std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const override
    {
        ++FEntered;
        if (!FReleased.load()) {
            const int writer = ::open(FFifo.constData(), O_WRONLY);
            if (writer >= 0)
                ::close(writer);
        }
        auto device = std::make_unique<THandleStream>(Handle, FileName);
        ++FLeft;
        return device;
    }

private:
    QByteArray FFifo;
    bool FMade = false;
    mutable std::atomic<int> FEntered{0};
    mutable std::atomic<int> FLeft{0};
    std::atomic<bool> FReleased{false};
};

class TSlowDestination : public TCopyDestination
{
public:
    explicit TSlowDestination(std::chrono::milliseconds Delay) : FDelay(Delay) {}

protected:
    std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const override
    {
        return std::make_unique<TDevice>(Handle, FileName, FDelay);
    }

private:
    // The destination file: reads and seeks as the file does, each write comes Delay late.
    class TDevice : public QIODevice
    {
    public:
        TDevice(int Handle, const QString& FileName, std::chrono::milliseconds Delay)
            : FFile(Handle, FileName), FDelay(Delay)
        {
            open(ReadWrite | Unbuffered);
        }
        bool isSequential() const override { return false; }
        bool seek(qint64 Pos) override { return FFile.seek(Pos) && QIODevice::seek(Pos); }
        qint64 size() const override { return FFile.size(); }

    protected:
        qint64 readData(char* Data, qint64 MaxSize) override { return FFile.read(Data, MaxSize); }
        qint64 writeData(const char* Data, qint64 Size) override
        {
            std::this_thread::sleep_for(FDelay);
            return FFile.write(Data, Size);
        }

    private:
        THandleStream FFile;
        std::chrono::milliseconds FDelay;
    };
    std::chrono::milliseconds FDelay;
};
