// QvStarter's settings file on any bytes: the window's place, the mail settings with the stored password, and the
// groups with their task files and passwords, read as the program reads them at its start.

#include "fuzz/FuzzInput.h"
#include "qvstarter/StarterSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString fileName = FuzzInputFile("QvStarter.ini", Data, Size);
    if (fileName.isEmpty())
        return 0;

    TStarterSettings settings;
    settings.IniName = fileName;
    settings.Load(QString());
    for (const TTaskProperties& group : settings.Groups)
        settings.IndexOfGroup(group.Desc);
    return 0;
}
