#pragma once

// Version and platform checks. The programs were written for a range of Windows versions and switch
// features on by version; here they behave as on Windows 10 (version 10.0 of the NT platform), so every
// such feature stays on. The 64-bit checks describe this build and the running kernel.
//
// Whether a screen reader runs needs the GUI library: IsScreenReaderActive is in foundation/gui/ScreenReader.h.

// The version flags of the suite, each requiring the NT platform.
struct TWinVersionFlags
{
    bool WinNT4Plus = false;  // major version above 3
    bool Win2000Plus = false; // major version 5 or above
    bool VistaPlus = false;   // major version 6 or above
    bool Win7Plus = false;    // 10 or above, or 6 with minor version 1 or above
    bool Win8Plus = false;    // 10 or above, or 6 with minor version 2 or above
    bool Win10Plus = false;   // 10 or above
};

// The flags for Windows version Major.Minor of the NT platform.
TWinVersionFlags WinVersionFlagsFor(int Major, int Minor);

// The flags of the version the programs behave as (10.0): all set.
const TWinVersionFlags& WinVersionFlags();

bool IsWinNT4Plus();
bool IsWin2000Plus();
bool IsVistaPlus();

// True when the operating system is a 64-bit one (a 64-bit build, or a 64-bit kernel under a 32-bit build).
bool Is64BitWindows();
// True for a 64-bit build of the program.
bool Is64BitProcess();
