#pragma once

#include <cstdint>
#include <functional>

// The kinds of work a file operation reports progress for.
enum TFileAction { acPrepare, acCopy, acCompress, acUnCompress, acEncrypt, acDecrypt, acVerify };

// Progress of a file operation: the action, the bytes done so far and whether the caller may throttle the
// operation at this point (speed limit). A negative count announces the total of the pass that follows
// (-Count bytes).
using TFileProgressEvent = std::function<void(TFileAction Action, int64_t Count, bool SpeedLimit)>;

// Asked between blocks of a long operation; true cancels it.
using TStatusEvent = std::function<bool()>;
