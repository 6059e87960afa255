#pragma once

// Texts of the toolkit's failures. Copy threads, the gzip and zip writers and the compression streams keep the
// system error behind a failure as "System error: <system text> (0x<code>)"; the codes are the suite's
// (platform/WinErrors.h), so an errno reaches this text through WinErrorFromErrno.

#include <QString>
#include <cstdint>

// "System error: %s" filled with the system's text for Code and the code in hexadecimal.
QString SystemErrorText(int32_t Code);
