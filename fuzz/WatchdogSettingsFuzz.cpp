// QvWatchdog's settings file on any bytes: the [Config] keys and the monitored folders with their pending files,
// read as the program reads them at its start, then written as it saves them and read again, which must give
// the same folders and pending files.

#include "foundation/UnicodeIniFile.h"
#include "fuzz/FuzzInput.h"
#include "qvwatchdog/MonitorList.h"
#include "qvwatchdog/WatchdogSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace QvWatchdog;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString fileName = FuzzInputFile("QvWatchdog.ini", Data, Size);
    if (fileName.isEmpty())
        return 0;

    const auto ini = TUnicodeIniFile::CreateForRead(fileName);
    ReadWatchdogConfig(*ini);
    TMonitorList list;
    list.Load(*ini);

    TMemIniFile saved{QString()};
    list.Save(saved);
    TMonitorList again;
    if (!again.Load(saved).isEmpty() || again.Count() != list.Count())
        std::abort();
    for (int i = 0; i < list.Count(); ++i) {
        if (again.Task(i).BuTask != list.Task(i).BuTask || again.Task(i).Dir != list.Task(i).Dir ||
            again.Task(i).FileList.Items() != list.Task(i).FileList.Items())
            std::abort();
    }
    return 0;
}
