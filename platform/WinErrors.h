#pragma once

// The suite's one error-code space. Routines report failures with the numeric codes of the original
// platform (file not found = 2, access denied = 5, ...), so the texts, log lines and the copy-error bit
// fields stay what users and stored files know. Codes coming from Linux (errno) are mapped into this
// space at the system boundary by WinErrorFromErrno.

#include <cstdint>
#include <string>

namespace WinError {
constexpr int Success = 0;
constexpr int InvalidFunction = 1;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int NotEnoughMemory = 8;
constexpr int BadEnvironment = 10;
constexpr int InvalidData = 13;
constexpr int OutOfMemory = 14;
constexpr int InvalidDrive = 15;
constexpr int CurrentDirectory = 16;
constexpr int NotSameDevice = 17;
constexpr int NoMoreFiles = 18;
constexpr int WriteProtect = 19;
constexpr int NotReady = 21;
constexpr int Crc = 23;
constexpr int Seek = 25;
constexpr int WriteFault = 29;
constexpr int ReadFault = 30;
constexpr int GenFailure = 31;
constexpr int SharingViolation = 32;
constexpr int LockViolation = 33;
constexpr int HandleEof = 38;
constexpr int HandleDiskFull = 39;
constexpr int NotSupported = 50;
constexpr int BadNetPath = 53;
constexpr int NetworkBusy = 54;
constexpr int UnexpectedNetworkError = 59;
constexpr int BadNetName = 67;
constexpr int FileExists = 80;
constexpr int CannotMake = 82;
constexpr int InvalidPassword = 86;
constexpr int InvalidParameter = 87;
constexpr int BrokenPipe = 109;
constexpr int OpenFailed = 110;
constexpr int BufferOverflow = 111;
constexpr int DiskFull = 112;
constexpr int CallNotImplemented = 120;
constexpr int SemTimeout = 121;
constexpr int InsufficientBuffer = 122;
constexpr int InvalidName = 123;
constexpr int ModNotFound = 126;
constexpr int ProcNotFound = 127;
constexpr int WaitNoChildren = 128;
constexpr int DirNotEmpty = 145;
constexpr int Busy = 170;
constexpr int AlreadyExists = 183;
constexpr int BadExeFormat = 193;
constexpr int EnvVarNotFound = 203;
constexpr int FilenameExcedRange = 206;
constexpr int BadFileType = 222;
constexpr int FileTooLarge = 223;
constexpr int MoreData = 234;
constexpr int WaitTimeout = 258;
constexpr int NoMoreItems = 259;
constexpr int Directory = 267;
constexpr int StoppedOnSymlink = 681;
constexpr int OperationAborted = 995;
constexpr int IoPending = 997;
constexpr int NotifyEnumDir = 1022;
constexpr int ServiceNotActive = 1062;
constexpr int ProcessAborted = 1067;
constexpr int DiskOperationFailed = 1127;
constexpr int DeviceNotConnected = 1167;
constexpr int NotFound = 1168;
constexpr int Cancelled = 1223;
constexpr int ConnectionRefused = 1225;
constexpr int PrivilegeNotHeld = 1314;
constexpr int InvalidOwner = 1307;
constexpr int NoSuchUser = 1317;
constexpr int LogonFailure = 1326;
constexpr int AccountRestriction = 1327;
constexpr int LogonNotGranted = 1380;
constexpr int AccountExpired = 1793;
constexpr int PasswordMustChange = 1907;
constexpr int Timeout = 1460;
constexpr int NotAReparsePoint = 4390;
constexpr int CantResolveFilename = 1921; // a symbolic link to nothing
constexpr int ShutdownInProgress = 1115;
constexpr int NoShutdownInProgress = 1116;
constexpr int NoSystemResources = 1450;
constexpr int DiskTooFragmented = 302;
} // namespace WinError

// COM result codes (HRESULT) that the suite's routines return.
namespace HResult {
constexpr int32_t Ok = 0;
constexpr int32_t False = 1;
constexpr int32_t NotImpl = static_cast<int32_t>(0x80004001u);
constexpr int32_t Fail = static_cast<int32_t>(0x80004005u);
constexpr int32_t Abort = static_cast<int32_t>(0x80004004u);
constexpr int32_t InvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t OutOfMemory = static_cast<int32_t>(0x8007000Eu);

// A system error code wrapped as a result code (facility 7), as the original platform does.
constexpr int32_t FromWin32(int code)
{
    return code <= 0 ? code : static_cast<int32_t>((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}
constexpr bool Failed(int32_t hr)
{
    return hr < 0;
}
} // namespace HResult

// Maps a Linux errno value to the suite's error code; 0 stays 0, unknown values become GenFailure.
int WinErrorFromErrno(int err);

// The error code of the last failed system call of this thread (errno), mapped.
int LastWinError();

// The errno value that a code of the suite's error space stands for on this system, so that a failure is shown
// in this system's words: the inverse of WinErrorFromErrno for the codes it gives, and the failure behind the
// codes that the suite sets by itself (267 for an entry that is no folder, 681 for a link that is not followed).
// A system error wrapped as a result code (0x8007xxxx) stands for what the error it wraps stands for; 0 for a
// code with no errno behind it (logon, D-Bus, inotify limits, short reads and writes), which has a text of its own.
int ErrnoOfWinError(int32_t code);

// This system's text for an errno value (strerror, in the language of the C library's locale) and its
// symbolic name ("ENOENT"); both empty for a value the C library does not know.
std::string ErrnoText(int err);
std::string ErrnoName(int err);
