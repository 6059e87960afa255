// The device copy run on a folder-backed test device (QV_TEST_DEVICES names the device folder).
//
//   device_copy_bench copy DESTINATION   copies every storage of the device into DESTINATION; prints the
//                                        seconds of listing the device and copying it
//   device_copy_bench list               reads the device's object tree; prints the seconds and the peak memory
//                                        (VmHWM) and the memory the tree took (VmRSS after minus before), in KiB

#include "bench/ResidentMemory.h"
#include "qvportable/DeviceCopyRun.h"
#include "qvportable/PortableDeviceUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace QvPortable;

namespace {

TPortableDevice* OpenDevice(TPortableDeviceManager& Manager)
{
    if (Manager.DeviceCount() != 1) {
        std::fprintf(stderr, "QV_TEST_DEVICES must name one device folder\n");
        return nullptr;
    }
    return Manager.GetDevice(0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    TPortableDeviceManager manager;
    TPortableDevice* device = OpenDevice(manager);
    if (device == nullptr)
        return 2;
    QElapsedTimer timer;

    if (mode == QLatin1String("list")) {
        const long before = StatusKiB("VmRSS:");
        timer.start();
        device->Content()->Refresh();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        std::printf("%.3f %d %ld %ld\n", seconds, device->Content()->ObjectCount(), StatusKiB("VmHWM:"),
                    StatusKiB("VmRSS:") - before);
        return 0;
    }
    if (mode == QLatin1String("copy") && args.size() == 3) {
        TDeviceCopyRun run;
        run.Device = device;
        run.Destination = args[2];
        timer.start();
        device->Content()->Refresh();
        for (int i = 0; i < device->Content()->RootCount(); ++i)
            run.SelectedFolders.append(device->Content()->GetRootObject(i)->Index());
        const TDeviceRunResult result = run.BackupSelectedFolders();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!result.Succeeded()) {
            std::fprintf(stderr, "%s\n", qPrintable(run.Log().join(u'\n')));
            return 1;
        }
        std::printf("%.3f\n", seconds);
        return 0;
    }
    std::fprintf(stderr, "usage: device_copy_bench copy DESTINATION | list\n");
    return 2;
}
