/*
 * The tests feed changes and faults into a TChangeHandOff, take the batch out and compare it as
 * text with what the changes should amount to. They pin down three rules: changes of one name
 * merge at the place where the name first came, a bound limits how many entries are kept, and the
 * folders of what goes beyond it come back in Rescan. Take also empties the hand-off, so one
 * object can be filled again.
 */
#include "qvwatchdog/ChangeHandOff.h"

#include "tests/fakes/TestLists.h"

#include <gtest/gtest.h>

using namespace QvWatchdog;
using namespace DirAction;

namespace {

// The batch as "action name" lines, "!fault name" for faults, and the folders to read again.
QStringList Lines(const TChangeHandOff::TBatch& Batch)
{
    QStringList lines;
    for (const TDirChange& change : Batch.Changes)
        lines << (change.Fault == TDirFault::None ? QString::number(change.Action)
                                                  : QStringLiteral("!%1").arg(static_cast<int>(change.Fault))) +
                     u' ' + change.Name;
    return lines;
}

TDirChange FaultOf(TDirFault Kind, const QString& Name)
{
    TDirChange change;
    change.Fault = Kind;
    change.Name = Name;
    return change;
}

TEST(ChangeHandOff, ChangesOfOneNameAmountToOneAtItsFirstPlace)
{
    struct Case
    {
        std::initializer_list<int> Actions;
        int Expected;
    };
    // In these cases the last action wins, except that a Modified after Added or RenamedNew is
    // swallowed: Added, Modified, Modified stays Added, while Removed, Modified becomes Modified.
    const Case cases[] = {
        {{Added, Modified, Modified}, Added},   {{RenamedNew, Modified}, RenamedNew},
        {{Modified, Removed}, Removed},         {{Added, Removed, Added}, Added},
        {{RenamedOld, RenamedNew}, RenamedNew}, {{RenamedNew, RenamedOld}, RenamedOld},
        {{Removed, Modified}, Modified},        {{Modified, Modified}, Modified},
    };
    for (const Case& c : cases) {
        TChangeHandOff handOff;
        handOff.Add({Added, QStringLiteral("first")});
        for (const int action : c.Actions) {
            handOff.Add({action, QStringLiteral("Sub/name")});
            // Separates the actions on Sub/name, which must merge although they are not
            // neighbours; its own repeats merge into one line too.
            handOff.Add({Modified, QStringLiteral("between")});
        }
        EXPECT_EQ(Lines(handOff.Take()),
                  QStringList({QStringLiteral("1 first"), QStringLiteral("%1 Sub/name").arg(c.Expected),
                               QStringLiteral("3 between")}))
            << c.Expected;
    }
}

TEST(ChangeHandOff, AFolderSwappedThousandsOfTimesIsHandedOnOnce)
{
    TChangeHandOff handOff(10);
    for (int i = 0; i < 5000; ++i)
        for (const TDirChange& change :
             {TDirChange{RenamedOld, QStringLiteral("A")}, TDirChange{RenamedNew, QStringLiteral("tmp")},
              TDirChange{RenamedOld, QStringLiteral("B")}, TDirChange{RenamedNew, QStringLiteral("A")},
              TDirChange{RenamedOld, QStringLiteral("tmp")}, TDirChange{RenamedNew, QStringLiteral("B")}})
            handOff.Add(change);
    // 30000 changes went in under only three names, so the bound of 10 is not reached. In each
    // round A goes from 4 to 5, tmp from 5 to 4 and B from 4 to 5, and the last one stays.
    const TChangeHandOff::TBatch batch = handOff.Take();
    EXPECT_EQ(Lines(batch), L({"5 A", "4 tmp", "5 B"}));
    EXPECT_TRUE(batch.Rescan.isEmpty());
    EXPECT_TRUE(handOff.IsEmpty());
}

TEST(ChangeHandOff, BeyondItsBoundTheFoldersOfWhatIsDroppedAreReadAgain)
{
    TChangeHandOff handOff(3);
    // The first three names fill the bound. The other five leave only their folders: Sub/Deep,
    // Sub/Deep/More, Other, Sub and Other/x, which Other covers.
    for (const char* name : {"a.txt", "Sub/b.txt", "Sub/Deep/c.txt", "Sub/Deep/d.txt", "Sub/Deep/More/e.txt",
                             "Other/f.txt", "Sub/g.txt", "Other/x/h.txt"})
        handOff.Add({Added, QString::fromUtf8(name)});
    // A name already kept is still merged; faults beyond the bound are dropped, the end of the source is not.
    handOff.Add({Removed, QStringLiteral("a.txt")});
    handOff.Add(FaultOf(TDirFault::CannotWatch, QStringLiteral("/w/Sub")));
    handOff.Add(FaultOf(TDirFault::FolderGone, QStringLiteral("/w")));
    TChangeHandOff::TBatch batch = handOff.Take();
    EXPECT_EQ(Lines(batch), L({"2 a.txt", "1 Sub/b.txt", "1 Sub/Deep/c.txt", "!4 /w"}));
    // "Sub/Deep/More" lies in "Sub/Deep", which lies in "Sub": the one folder covers them.
    EXPECT_EQ(batch.Rescan, L({"Other", "Sub"}));

    // More folders than it keeps: the whole tree is read again, and nothing is added to that.
    for (int i = 0; i < TChangeHandOff::MaxRescanFolders + 4; ++i)
        handOff.Add({Added, QStringLiteral("d%1/f.txt").arg(i)});
    // The first three names of the loop were kept as changes, so it dropped MaxRescanFolders + 1
    // folders. This name has no folder part; the empty string in Rescan means the root of the
    // tree.
    handOff.Add({Added, QStringLiteral("top.txt")});
    batch = handOff.Take();
    EXPECT_EQ(batch.Changes.size(), 3);
    EXPECT_EQ(batch.Rescan, QStringList{QString()});
}

} // namespace
