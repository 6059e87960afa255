/*
 * Builds a mount table in memory and answers space and file system queries from preset values.
 */
#include "tests/fakes/FakeMountTable.h"

TMountEntry& TFakeMountTable::Add(const QString& MountPoint, const QString& FsType, const QString& Label,
                                  const QString& Device)
{
    TMountEntry entry;
    entry.MountPoint = MountPoint;
    entry.FsType = FsType;
    entry.Label = Label;
    entry.Device = Device;
    // Mounted like the system would: on whatever is visible at the mount point now.
    entry.Id = static_cast<int>(Entries.size()) + 1;
    // Searched before the append, so the entry cannot be its own parent. Ids start at 1, which
    // leaves 0 for "no parent".
    const qsizetype parent = MountTable::IndexOfMount(Entries, MountPoint);
    entry.ParentId = parent < 0 ? 0 : Entries[parent].Id;
    Entries.append(entry);
    // The reference holds only until the next Add, which may move the list's elements.
    return Entries.last();
}

bool TFakeMountTable::Space(const QString& MountPoint, TDiskSpace& Space)
{
    const auto it = Spaces.constFind(MountPoint);
    Space = it != Spaces.constEnd() ? *it : TDiskSpace();
    return it != Spaces.constEnd();
}

bool TFakeMountTable::FileSystem(const QString& Path, quint64& Id)
{
    TMountEntry entry;
    if (MountTable::MountOf(Path, entry) && FileSystems.contains(entry.MountPoint)) {
        Id = FileSystems.value(entry.MountPoint);
        return true;
    }
    // Paths without a preset id get the real system's answer.
    return TLinuxMountSource().FileSystem(Path, Id);
}
