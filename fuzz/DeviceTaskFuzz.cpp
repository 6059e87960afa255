// QvPortable's task files on any bytes: the file is read as a task (its encoding, the ini lines, the device and
// its folders, the copy settings with the name filter and the time slot), and the filter and the time slot are
// used as the copy run uses them.

#include "fuzz/FuzzInput.h"
#include "qvportable/DeviceTask.h"

#include <QByteArray>
#include <QDateTime>
#include <cstddef>
#include <cstdint>

using namespace QvPortable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString fileName = FuzzInputFile("task.ini", Data, Size);
    if (fileName.isEmpty())
        return 0;

    const QDate today(2024, 3, 4);
    TDeviceTask task{QString(), QString(), TCopySettings(today), {}};
    QString error;
    if (!ReadDeviceTask(fileName, task, error))
        return 0;
    task.Settings.Filter.MatchesFilter(QStringLiteral("IMG_0001.JPG"));
    InTimeSlot(task.Settings.TimeSlot, QDateTime(today, QTime(12, 0)), today);
    return 0;
}
