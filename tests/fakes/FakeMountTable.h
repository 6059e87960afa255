#pragma once

#include "platform/MountTable.h"
#include "tests/fakes/ScopedInstall.h"

#include <QHash>

// Stands in for the machine's mounts while it lives: the drive routines see Entries, in this order, and
// the sizes in Spaces by mount point. A path below a mount point listed in FileSystems is on the file system
// of that id; other paths report the machine's.
class TFakeMountTable : public TMountSource
{
public:
    TFakeMountTable() = default;

    // Mounts a file system on what is visible at MountPoint now and returns its entry, so that a test can
    // set its flags.
    TMountEntry& Add(const QString& MountPoint, const QString& FsType, const QString& Label = QString(),
                     const QString& Device = QString());

    QList<TMountEntry> Mounts() override { return Entries; }
    bool Space(const QString& MountPoint, TDiskSpace& Space) override;
    bool FileSystem(const QString& Path, quint64& Id) override;

    QList<TMountEntry> Entries;
    QHash<QString, TDiskSpace> Spaces;
    QHash<QString, quint64> FileSystems;

private:
    TScopedInstall<MountTable> FInstall{this};
};
