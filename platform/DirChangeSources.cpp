/*
 * Picks the maker of each new change source through one pointer shared by the whole process.
 */
#include "platform/DirChangeSources.h"

#include "platform/InotifySource.h"

namespace {
TDirChangeSourceFactory* InstalledFactory = nullptr;
}

std::unique_ptr<TDirChangeSource> DirChangeSources::Create()
{
    if (InstalledFactory)
        return InstalledFactory->Create();
    return std::make_unique<TInotifySource>();
}

TDirChangeSourceFactory* DirChangeSources::Install(TDirChangeSourceFactory* Factory)
{
    // Handing back the old factory lets nested installs be undone in reverse order.
    TDirChangeSourceFactory* previous = InstalledFactory;
    InstalledFactory = Factory;
    return previous;
}
