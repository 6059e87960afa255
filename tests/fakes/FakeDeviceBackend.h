#pragma once

#include "platform/PortableDevices.h"
#include "platform/WinErrors.h"
#include "tests/fakes/ScopedInstall.h"

#include <QBuffer>
#include <QHash>
#include <functional>
#include <memory>

// Devices held in memory, in place of the machine's while it lives: objects a folder could never give (no
// names, no dates), listing failures by object id and file data by object id. Every device shares the same
// objects.
class TFakeDeviceBackend : public TDeviceBackend
{
public:
    QList<TPortableDeviceInfo> DeviceInfos;
    QHash<QString, QList<TDeviceObjectRecord>> ChildrenOf; // by parent id
    QHash<QString, int> ListErrors;                        // the error code of listing an id's children
    QHash<QString, QByteArray> Data;                       // a file's data by its id; others cannot be read
    // A file's stream by its id, made by each open in place of Data: streams that fail or stop answering.
    QHash<QString, std::function<std::shared_ptr<QIODevice>()>> Streams;

    // Adds Record below its parent.
    void Add(const TDeviceObjectRecord& Record) { ChildrenOf[Record.ParentId].append(Record); }

    QList<TPortableDeviceInfo> Devices() override { return DeviceInfos; }
    int Open(const QString& DeviceId, std::unique_ptr<TDeviceSession>& Session) override
    {
        for (const TPortableDeviceInfo& info : DeviceInfos) {
            if (info.Id == DeviceId) {
                Session = std::make_unique<TSession>(*this);
                return WinError::Success;
            }
        }
        return WinError::DeviceNotConnected;
    }

private:
    class TSession : public TDeviceSession
    {
    public:
        explicit TSession(TFakeDeviceBackend& Backend) : FBackend(Backend) {}
        int Children(const QString& ObjectId, QList<TDeviceObjectRecord>& Records) override
        {
            Records = FBackend.ChildrenOf.value(ObjectId);
            return FBackend.ListErrors.value(ObjectId, WinError::Success);
        }
        int OpenRead(const QString& ObjectId, std::shared_ptr<QIODevice>& Stream, uint32_t& BufferSize) override
        {
            if (const auto make = FBackend.Streams.constFind(ObjectId); make != FBackend.Streams.constEnd()) {
                Stream = (*make)();
                BufferSize = 4096;
                return WinError::Success;
            }
            const auto data = FBackend.Data.constFind(ObjectId);
            if (data == FBackend.Data.constEnd())
                return WinError::FileNotFound;
            auto buffer = std::make_shared<QBuffer>();
            buffer->setData(*data);
            buffer->open(QIODevice::ReadOnly);
            Stream = std::move(buffer);
            BufferSize = 4096;
            return WinError::Success;
        }

    private:
        TFakeDeviceBackend& FBackend;
    };

    TScopedInstall<PortableDevices> FInstall{this};
};
