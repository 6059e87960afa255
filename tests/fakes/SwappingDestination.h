#pragma once

// A destination opener for the copy routine (TCopyDestination) that plays the other process in a shared
// destination: the first time a copy creates its file below the folder Folder, it lets everyone write in the
// folder that holds Folder (as in a shared destination, where a link is not the user's own), moves Folder aside (to
// Folder + ".moved") and puts a symbolic link to Elsewhere in its place, between the copy's look at the folder and
// its writing there. A test installs it with TScopedInstall<TCopyDestination>. Header-only.

#include "transfer/FileCopy.h"
#include "transfer/HandleStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <memory>

class TSwappingDestination : public TCopyDestination
{
public:
    TSwappingDestination(const QString& AFolder, const QString& AElsewhere)
        : Folder(QDir::cleanPath(AFolder)), Elsewhere(AElsewhere)
    {
    }

    // Whether the folder was swapped.
    bool Swapped() const { return FSwapped.load(); }

    const QString Folder;
    const QString Elsewhere;

protected:
    std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const override
    {
        if (!Folder.isEmpty() && QDir::cleanPath(FileName).startsWith(Folder + u'/') && !FSwapped.exchange(true)) {
            QFile::setPermissions(QFileInfo(Folder).path(), QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                                QFileDevice::ExeUser | QFileDevice::ReadOther |
                                                                QFileDevice::WriteOther | QFileDevice::ExeOther);
            QFile::rename(Folder, Folder + QStringLiteral(".moved"));
            QFile::link(Elsewhere, Folder);
        }
        return std::make_unique<THandleStream>(Handle, FileName);
    }

private:
    mutable std::atomic<bool> FSwapped{false};
};
