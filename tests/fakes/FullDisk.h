#pragma once

// A destination for the copy threads on a disk that takes Room bytes and then no more: installed as the copy
// threads' destination opener (TCopyDestination) for as long as it lives. Header-only.

#include "transfer/ExtFileTools.h"
#include "transfer/HandleStream.h"

#include <QIODevice>
#include <algorithm>
#include <memory>

class TFullDisk : public TCopyDestination
{
public:
    explicit TFullDisk(qint64 Room = 0) : FRoom(Room) {}

protected:
    std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const override
    {
        return std::make_unique<TDevice>(Handle, FileName, FRoom);
    }

private:
    // The destination file: reads and seeks as the file does, writes until the room is used up.
    class TDevice : public QIODevice
    {
    public:
        TDevice(int Handle, const QString& FileName, qint64 Room) : FFile(Handle, FileName), FRoom(Room)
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
            const qint64 taken = std::min(Size, FRoom);
            FRoom -= taken;
            return taken == 0 ? 0 : FFile.write(Data, taken);
        }

    private:
        THandleStream FFile;
        qint64 FRoom;
    };
    qint64 FRoom;
};
