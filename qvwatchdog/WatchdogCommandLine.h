#pragma once

// QvWatchdog's command line: /hide (keep running in the background, monitoring from the start), /force (start
// monitoring at once) and /dark.
//
// Every argument that starts with "/" or "-" loses that character and is matched by the option rule against
// "hide", then "dark", then "force"; the first match counts. Other arguments, and the start-up's own options
// (/lang:, /ini:), are ignored here.

#include <QStringList>

namespace QvWatchdog {

struct TWatchdogOptions
{
    bool Hide = false;  // "/hide"
    bool Dark = false;  // "/dark": the dark style
    bool Force = false; // "/force"
};

// The options of Args (the arguments without the program).
TWatchdogOptions ReadWatchdogCommandLine(const QStringList& Args);

} // namespace QvWatchdog
