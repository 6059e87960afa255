// Times QvWatchdog's start on a long list of files waiting for backup: a settings file with N waiting files in one
// monitored folder is read as the program reads it at start (TWatchdogController::LoadSettings: the file, its
// [Config], the monitored folders and their waiting files). The same is done for four times as many files: a load
// in linear time takes about four times as long (a little more for a sort), one that inserts each name into the
// sorted list one by one sixteen times.
//
// Each size is measured twice: with the names in the order in which QvWatchdog saves them ("saved"), and in an
// order of their own ("any"), as a file written by another program may hold them (another collation, or none),
// which the load has to sort.
//
//   watchdog_load_bench [N]     (default 100000: 100,000 and 400,000 waiting files)
//
// Prints one line per size and order, "order=O files=N load_ms=T rss_mib=M" (the median of three loads, and the
// program's memory while the last one's list is held), and for each order "order=O ratio=R", the larger size's
// time over the smaller one's.

#include "bench/ResidentMemory.h"
#include "foundation/UnicodeIniFile.h"
#include "qvwatchdog/WatchdogController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace QvWatchdog;

namespace {

// Writes the settings file of Folder with Count waiting files in one monitored folder, named as a photo collection
// would be: in the order in which QvWatchdog saves them, or shuffled.
bool WriteSettings(const QString& Folder, int Count, bool Shuffled)
{
    QStringList names;
    names.reserve(Count);
    for (int i = 0; i < Count; ++i)
        names.append(QStringLiteral("%1/Album %2/IMG_%3.jpg")
                         .arg(2000 + i / 40000)
                         .arg(i / 400 % 100, 2, 10, QChar(u'0'))
                         .arg(i, 7, 10, QChar(u'0')));
    if (Shuffled)
        std::shuffle(names.begin(), names.end(), std::mt19937(7));
    const QString section = QStringLiteral("Monitor00");
    const auto ini = TUnicodeIniFile::CreateForWrite(Folder + QStringLiteral("/QvWatchdog.ini"), true);
    ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Count"), 1);
    ini->WriteString(section, QStringLiteral("BackupTask"), QStringLiteral("/tasks/photos.buj"));
    ini->WriteString(section, QStringLiteral("Directory"), QStringLiteral("/data/photos"));
    ini->WriteInteger(section, QStringLiteral("Count"), Count);
    for (int j = 0; j < Count; ++j)
        ini->WriteString(section, QStringLiteral("File%1").arg(j, 3, 10, QChar(u'0')), names[j]);
    try {
        ini->Save();
    } catch (const EQvError& e) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(e.Message()));
        return false;
    }
    return true;
}

// The median of three loads of the settings in Folder, in milliseconds; -1 when a load misses files. RssMiB gets
// the memory of the program while the last load's list is held.
double TimeLoad(const QString& Folder, int Count, double& RssMiB)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        TWatchdogController controller;
        QElapsedTimer timer;
        timer.start();
        controller.LoadSettings(Folder);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (controller.FileCount() != Count)
            return -1;
        RssMiB = double(RssKiB()) / 1024;
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    if (small <= 0) {
        std::fprintf(stderr, "usage: watchdog_load_bench [N]\n");
        return 2;
    }
    for (const bool shuffled : {false, true}) {
        const char* order = shuffled ? "any" : "saved";
        double times[2] = {};
        const int sizes[2] = {small, small * 4};
        for (int i = 0; i < 2; ++i) {
            QTemporaryDir folder;
            if (!folder.isValid() || !WriteSettings(folder.path(), sizes[i], shuffled))
                return 1;
            double rss = 0;
            times[i] = TimeLoad(folder.path(), sizes[i], rss);
            if (times[i] < 0) {
                std::fprintf(stderr, "the load of %d files missed some\n", sizes[i]);
                return 1;
            }
            std::printf("order=%s files=%d load_ms=%.1f rss_mib=%.1f\n", order, sizes[i], times[i], rss);
        }
        std::printf("order=%s ratio=%.2f\n", order, times[1] / times[0]);
    }
    return 0;
}
