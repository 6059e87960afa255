// The readers of stored password strings: Ascii85 and hexadecimal text, the AES stream under the built-in key
// and the length prefix, on any text.

#include "crypto/Crypt.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray text(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    const QByteArray key = BuiltInKey();
    DecodeStoredPassword(QString::fromLatin1(text));
    DecryptPwdString(key, text, true);
    DecryptString(key, text, false);
    // Without a key the text is only decoded and its prefix read.
    DecryptString(QByteArray(), text, true);
    DecryptString(QByteArray(), text, false);
    return 0;
}
