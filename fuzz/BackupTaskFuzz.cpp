// The main program's task files (.buj) as QvWatchdog reads them, on any bytes: the check of a task and its source
// folders, then the settings and filters of the source "/" (the seed names it).

#include "fuzz/FuzzInput.h"
#include "qvwatchdog/BackupTaskFile.h"
#include "qvwatchdog/MonTask.h"

#include <cstddef>
#include <cstdint>

using namespace QvWatchdog;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString fileName = FuzzInputFile("task.buj", Data, Size);
    if (fileName.isEmpty())
        return 0;

    QList<TTaskSource> sources;
    CheckTaskFile(fileName, &sources);
    TMonTask monitor(fileName, QStringLiteral("/"));
    ReadTaskSettings(monitor, {QStringLiteral("Drv?"), QStringLiteral("gz,zip")}, [](const QString&) {});
    monitor.MonFilter.SubDirList.Items();
    return 0;
}
