// The AES stream reader on any stream: the first byte chooses key mode, buffer size, the length claimed and
// whether the plaintext is kept; the rest is the encrypted stream (salt, verifier, data, authentication code) under a
// fixed password.

#include "crypto/AesLib.h"

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const uint8_t control = Data[0];
    QByteArray stream(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1));
    const int mode = control & 3;                  // 0 chooses by the password's length
    const int bufSize = 1 << ((control >> 2) & 7); // 1 to 128 bytes, so that blocks split anywhere
    // The length is the stream's, one less, or one or two more.
    const int64_t length = static_cast<int64_t>(stream.size()) + ((control >> 5) & 3) - 1;

    QBuffer source(&stream);
    source.open(QIODevice::ReadOnly);
    QByteArray plain;
    QBuffer dest(&plain);
    dest.open(QIODevice::WriteOnly);
    TEncryption crypt(QByteArrayLiteral("fuzz password"), mode, bufSize);
    crypt.DecryptStreamEx(&source, (control & 0x80) ? nullptr : &dest, length, false, {});
    return 0;
}
