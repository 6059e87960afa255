/*
 * Answers the version checks from one fixed set of flags, built on first use for version 10.0, so
 * they give the same results on every machine. The 64-bit checks look at the build itself and, for
 * a 32-bit build, at the kernel's machine name.
 */
#include "foundation/SystemInfo.h"

#include <QString>
#include <QSysInfo>

TWinVersionFlags WinVersionFlagsFor(int Major, int Minor)
{
    TWinVersionFlags flags;
    flags.WinNT4Plus = Major > 3;
    flags.Win2000Plus = Major >= 5;
    flags.VistaPlus = Major >= 6;
    // Minor counts only with major version 6: 6.1 sets this flag but not Win8Plus, while 10.0
    // passes by its major version despite its minor 0.
    flags.Win7Plus = Major >= 10 || (Major == 6 && Minor >= 1);
    flags.Win8Plus = Major >= 10 || (Major == 6 && Minor >= 2);
    flags.Win10Plus = Major >= 10;
    return flags;
}

const TWinVersionFlags& WinVersionFlags()
{
    static const TWinVersionFlags flags = WinVersionFlagsFor(10, 0);
    return flags;
}

bool IsWinNT4Plus()
{
    return WinVersionFlags().WinNT4Plus;
}

bool IsWin2000Plus()
{
    return WinVersionFlags().Win2000Plus;
}

bool IsVistaPlus()
{
    return WinVersionFlags().VistaPlus;
}

bool Is64BitWindows()
{
    // The kernel's machine name: x86_64, arm64, ppc64, riscv64, mips64, s390x, ...
    const QString arch = QSysInfo::currentCpuArchitecture();
    return Is64BitProcess() || arch.contains(QLatin1String("64")) || arch == QLatin1String("s390x");
}

bool Is64BitProcess()
{
    return sizeof(void*) == 8;
}
