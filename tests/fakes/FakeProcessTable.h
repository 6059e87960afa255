#pragma once

// Stands in for the machine's process list while it lives: the process routines see Entries. Header-only.

#include "platform/ProcessInfo.h"
#include "tests/fakes/ScopedInstall.h"

class TFakeProcessTable : public TProcessSource
{
public:
    explicit TFakeProcessTable(QList<TProcessEntry> Processes = {}) : Entries(std::move(Processes)) {}

    // A process that the kernel names Name, run from the executable of the same name.
    void Add(const QString& Name) { Entries.append({static_cast<qint64>(Entries.size()) + 1, Name, Name}); }

    QList<TProcessEntry> Processes() override
    {
        ++Listed;
        return Entries;
    }

    QList<TProcessEntry> Entries;
    int Listed = 0; // how often the list was asked for

private:
    TScopedInstall<ProcessTable> FInstall{this};
};
