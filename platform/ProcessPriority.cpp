#include "platform/ProcessPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's ioprio_set interface (linux/ioprio.h): the class in the bits above the level.
constexpr int IoprioWhoProcess = 1;
constexpr int IoprioClassShift = 13;
constexpr int IoprioClassBestEffort = 2;
constexpr int IoprioClassIdle = 3;

} // namespace

bool LowerOwnPriority(const TProcessPriority& Priority)
{
    bool ok = true;
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && Priority.Nice > current)
        ok = ::setpriority(PRIO_PROCESS, 0, Priority.Nice) == 0;
    if (Priority.IoClass == TProcessPriority::TIoClass::AsCpu)
        return ok;
    // An idle class, or a lower level of the best-effort class, is kept: it is lower already.
    const long currentIo = ::syscall(SYS_ioprio_get, IoprioWhoProcess, 0);
    const long currentClass = currentIo < 0 ? 0 : currentIo >> IoprioClassShift;
    const long currentLevel = currentIo < 0 ? 0 : currentIo & 7;
    if (currentClass == IoprioClassIdle)
        return ok;
    long ioprio = IoprioClassIdle << IoprioClassShift;
    if (Priority.IoClass == TProcessPriority::TIoClass::BestEffort) {
        if (currentClass == IoprioClassBestEffort && currentLevel >= Priority.IoLevel)
            return ok;
        ioprio = (IoprioClassBestEffort << IoprioClassShift) | (Priority.IoLevel & 7);
    }
    return ::syscall(SYS_ioprio_set, IoprioWhoProcess, 0, ioprio) == 0 && ok;
}
