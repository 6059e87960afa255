#pragma once

// Plays the other process in a tree that a recursive removal walks: the first time the removal is about to enter
// the folder Folder, after it listed it as a folder, that folder is moved aside (to Aside) and a symbolic link to
// Elsewhere is put in its place. A test installs it with TScopedInstall<TOpenFolder::TRemoveSteps>. Header-only.

#include "platform/OpenFolder.h"

#include <QDir>
#include <QFile>
#include <atomic>

class TSwappingRemoval : public TOpenFolder::TRemoveSteps
{
public:
    TSwappingRemoval(const QString& AFolder, const QString& AAside, const QString& AElsewhere)
        : Folder(QDir::cleanPath(AFolder)), Aside(AAside), Elsewhere(AElsewhere)
    {
    }

    // Whether the folder was swapped.
    bool Swapped() const { return FSwapped.load(); }

    const QString Folder;
    const QString Aside;
    const QString Elsewhere;

protected:
    void Entering(const QString& Path) const override
    {
        if (QDir::cleanPath(Path) == Folder && !FSwapped.exchange(true)) {
            QFile::rename(Folder, Aside);
            QFile::link(Elsewhere, Folder);
        }
    }

private:
    mutable std::atomic<bool> FSwapped{false};
};
