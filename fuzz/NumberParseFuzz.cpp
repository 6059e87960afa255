// The number readers of the foundation: hexadecimal, octal and binary texts and the tokens of separated lists.

#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    int64_t value = 0;
    TryHexToInt64(text, value);
    TryOctToInt64(text, value);
    TryBinToInt64(text, value);

    bool error = false;
    QString rest = text;
    // Every read takes a token or leaves nothing; a read that takes nothing would loop for ever.
    for (qsizetype before = rest.size(); !rest.isEmpty(); before = rest.size()) {
        ReadNextInt64Multi(rest, QStringLiteral(",;"), error, 0);
        if (rest.size() >= before)
            __builtin_trap();
    }
    rest = text;
    ReadNextInt64Checked(rest, u',', error, -1);
    rest = text;
    ReadNextInt64(rest, u';', 0);
    return 0;
}
