#include "crypto/AesLib.h"

#include "foundation/ManualResetEvent.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace {

constexpr int KeyIterations = 1000;
constexpr int MaxPasswordLength = 128;
constexpr int CodeLength = 10;

// Reads until Len bytes are in or the source has no more: a device may hand out less than asked at a time.
// Gives the count read, or -1 on a read error.
qint64 ReadFully(QIODevice* Source, char* Data, qint64 Len)
{
    qint64 done = 0;
    while (done < Len) {
        const qint64 n = Source->read(Data + done, Len - done);
        if (n < 0)
            return -1;
        if (n == 0) {
            // A pipe or socket may simply have nothing yet; it reports its end by failing the wait.
            if (Source->isSequential() && Source->waitForReadyRead(-1))
                continue;
            break;
        }
        done += n;
    }
    return done;
}

bool WriteFully(QIODevice* Dest, const char* Data, qint64 Len)
{
    qint64 done = 0;
    while (done < Len) {
        const qint64 n = Dest->write(Data + done, Len - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Data ^= Key over Len bytes; the plain loop over distinct arrays is what the compiler turns into vector
// instructions, on x86-64 in the widest kind the processor has (chosen once, when the program loads). Not under
// ThreadSanitizer: the choice runs while the program is being loaded, before the sanitizer's runtime that its
// instrumented code calls.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void XorBytes(unsigned char* __restrict Data, const unsigned char* __restrict Key, size_t Len)
{
    for (size_t i = 0; i < Len; ++i)
        Data[i] ^= Key[i];
}

} // namespace

// The working state of one encryption or decryption. The key stream is made a batch of counter blocks at a
// time, so that the cipher runs over many blocks per call; the bytes that come out are the same as block by
// block. Data is worked in pieces of one batch: cipher and authentication code both pass over a piece while
// it is still in the processor's first-level cache, instead of each walking the whole block from memory.
struct TFCryptContext
{
    static constexpr size_t BatchBlocks = 1024;
    static constexpr size_t BatchBytes = BatchBlocks * 16;

    EVP_CIPHER_CTX* Aes = EVP_CIPHER_CTX_new();
    EVP_MAC* Mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* Hmac = Mac ? EVP_MAC_CTX_new(Mac) : nullptr;
    // Value of the last counter block made. Only the first 8 bytes of a counter block count (little-endian);
    // the other 8 stay zero. Wrapping needs 2^68 bytes, more than any stream length can say.
    uint64_t Counter = 0;
    // Counter blocks, encrypted in place into key stream.
    alignas(64) unsigned char KeyStream[BatchBytes] = {};
    size_t KsPos = 0;
    size_t KsLen = 0;
    // Keys are set and the authentication code is open.
    bool Active = false;

    TFCryptContext() = default;
    TFCryptContext(const TFCryptContext&) = delete;
    TFCryptContext& operator=(const TFCryptContext&) = delete;

    ~TFCryptContext()
    {
        OPENSSL_cleanse(KeyStream, sizeof(KeyStream));
        EVP_MAC_CTX_free(Hmac);
        EVP_MAC_free(Mac);
        EVP_CIPHER_CTX_free(Aes);
    }

    // Makes key stream for at least the next byte and up to Wanted bytes.
    bool Refill(size_t Wanted)
    {
        const size_t blocks = std::min(BatchBlocks, (Wanted + 15) / 16);
        // The counter stays in a register: stores into the key stream could alias the member.
        uint64_t counter = Counter;
        unsigned char* block = KeyStream;
        for (size_t b = 0; b < blocks; ++b, block += 16) {
            const uint64_t le = qToLittleEndian(++counter);
            const uint64_t zero = 0;
            std::memcpy(block, &le, 8);
            std::memcpy(block + 8, &zero, 8);
        }
        Counter = counter;
        const int len = static_cast<int>(blocks * 16);
        int outLen = 0;
        if (EVP_EncryptUpdate(Aes, KeyStream, &outLen, KeyStream, len) != 1 || outLen != len)
            return false;
        KsPos = 0;
        KsLen = blocks * 16;
        return true;
    }

    // Encrypts or decrypts Len bytes in place and adds the ciphertext to the authentication code.
    bool Crypt(unsigned char* Data, size_t Len, bool Encrypting)
    {
        while (Len > 0) {
            if (KsPos == KsLen && !Refill(Len))
                return false;
            const size_t n = std::min(Len, KsLen - KsPos);
            if (!Encrypting && EVP_MAC_update(Hmac, Data, n) != 1)
                return false;
            XorBytes(Data, KeyStream + KsPos, n);
            if (Encrypting && EVP_MAC_update(Hmac, Data, n) != 1)
                return false;
            KsPos += n;
            Data += n;
            Len -= n;
        }
        return true;
    }

    // Closes the authentication code and gives its first 10 bytes.
    bool FinishCode(unsigned char* Code)
    {
        if (!Active)
            return false;
        Active = false;
        unsigned char digest[EVP_MAX_MD_SIZE];
        size_t len = 0;
        if (EVP_MAC_final(Hmac, digest, &len, sizeof(digest)) != 1 || len < CodeLength)
            return false;
        std::memcpy(Code, digest, CodeLength);
        return true;
    }
};

QByteArray Pbkdf2HmacSha1(const QByteArray& Password, const QByteArray& Salt, int Iterations, int KeyLength)
{
    if (Iterations <= 0 || KeyLength <= 0)
        return {};
    QByteArray key(KeyLength, '\0');
    if (PKCS5_PBKDF2_HMAC_SHA1(Password.constData(), static_cast<int>(Password.size()),
                               reinterpret_cast<const unsigned char*>(Salt.constData()), static_cast<int>(Salt.size()),
                               Iterations, KeyLength, reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

// ---------------------------------------------------------------------------------------------------------------

TCrypt::TCrypt(const QByteArray& Password, int AMode, int ABufSize)
    : FCryptCtx(std::make_unique<TFCryptContext>()),
      FPwd(Password.constData(), std::min<qsizetype>(Password.size(), MaxPasswordLength)),
      CBufSize(ABufSize > 0 ? static_cast<uint32_t>(ABufSize) : 0), CBuffer(static_cast<qsizetype>(CBufSize), '\0')
{
    SetKeyMode(AMode);
}

TCrypt::~TCrypt()
{
    OPENSSL_cleanse(FPwd.data(), static_cast<size_t>(FPwd.size()));
    OPENSSL_cleanse(CBuffer.data(), static_cast<size_t>(CBuffer.size()));
}

void TCrypt::SetKeyMode(int AMode)
{
    if (AMode >= 1 && AMode <= 3) {
        FMode = AMode;
        return;
    }
    FFixedKey = false;
    const qsizetype len = FPwd.size();
    FMode = len < 32 ? 1 : (len >= 48 ? 3 : 2);
}

bool TCrypt::StartCrypt(const QByteArray& Salt, QByteArray& Verifier)
{
    TFCryptContext& ctx = *FCryptCtx;
    ctx.Active = false;
    const int keyLen = KeyLength();
    if (!ctx.Aes || !ctx.Hmac || Salt.size() != SaltLength())
        return false;
    QByteArray keys = Pbkdf2HmacSha1(FPwd, Salt, KeyIterations, 2 * keyLen + 2);
    if (keys.isEmpty())
        return false;
    const auto* k = reinterpret_cast<const unsigned char*>(keys.constData());
    const EVP_CIPHER* cipher = FMode == 1 ? EVP_aes_128_ecb() : (FMode == 2 ? EVP_aes_192_ecb() : EVP_aes_256_ecb());
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    const bool ok = EVP_EncryptInit_ex(ctx.Aes, cipher, nullptr, k, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx.Aes, 0) == 1 &&
                    EVP_MAC_init(ctx.Hmac, k + keyLen, static_cast<size_t>(keyLen), params) == 1;
    Verifier = keys.mid(2 * keyLen, 2);
    OPENSSL_cleanse(keys.data(), static_cast<size_t>(keys.size()));
    ctx.Counter = 0;
    ctx.KsPos = ctx.KsLen = 0;
    ctx.Active = ok;
    return ok;
}

bool TCrypt::EncryptBlock(void* Buffer, uint32_t BLen)
{
    TFCryptContext& ctx = *FCryptCtx;
    auto* data = static_cast<unsigned char*>(Buffer);
    return ctx.Active && ctx.Crypt(data, BLen, true);
}

bool TCrypt::DecryptBlock(void* Buffer, uint32_t BLen)
{
    TFCryptContext& ctx = *FCryptCtx;
    auto* data = static_cast<unsigned char*>(Buffer);
    return ctx.Active && ctx.Crypt(data, BLen, false);
}

bool TCrypt::WriteTrailer(QIODevice* sDest)
{
    unsigned char code[CodeLength];
    try {
        return sDest && FCryptCtx->FinishCode(code) &&
               WriteFully(sDest, reinterpret_cast<const char*>(code), CodeLength);
    } catch (...) {
        return false;
    }
}

bool TCrypt::ReadHeader(QIODevice* sSource)
{
    FCryptCtx->Active = false;
    try {
        if (!sSource)
            return false;
        QByteArray salt(SaltLength(), '\0');
        if (ReadFully(sSource, salt.data(), salt.size()) != salt.size())
            return false;
        QByteArray expected;
        if (!StartCrypt(salt, expected))
            return false;
        char verifier[2];
        const bool match = ReadFully(sSource, verifier, 2) == 2 && std::memcmp(verifier, expected.constData(), 2) == 0;
        // A wrong password must not go on to produce output.
        FCryptCtx->Active = match;
        return match;
    } catch (...) {
        FCryptCtx->Active = false;
        return false;
    }
}

bool TCrypt::ReadTrailer(QIODevice* sSource)
{
    unsigned char code[CodeLength];
    char stored[CodeLength];
    try {
        return sSource && FCryptCtx->FinishCode(code) && ReadFully(sSource, stored, CodeLength) == CodeLength &&
               CRYPTO_memcmp(code, stored, CodeLength) == 0;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------

TEncryption::TEncryption(const QByteArray& Password, int AMode, int ABufSize) : TCrypt(Password, AMode, ABufSize) {}

bool TEncryption::WriteHeader(QIODevice* sDest)
{
    FCryptCtx->Active = false;
    try {
        if (!sDest)
            return false;
        // Salts come from the operating system's random source.
        QByteArray salt(SaltLength(), '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
            return false;
        QByteArray verifier;
        if (!StartCrypt(salt, verifier))
            return false;
        return WriteFully(sDest, (salt + verifier).constData(), salt.size() + verifier.size());
    } catch (...) {
        FCryptCtx->Active = false;
        return false;
    }
}

TOpResult TEncryption::EncryptStreamEx(QIODevice* sSource, QIODevice* sDest, bool SpeedLimit,
                                       const TStatusEvent& CancelEncryption)
{
    // A block buffer of no size would never see the end of the data.
    if (CBufSize == 0 || !sSource || !WriteHeader(sDest))
        return orError;
    try {
        int64_t total = 0;
        for (;;) {
            if (FEvent)
                FEvent->WaitFor();
            const qint64 n = ReadFully(sSource, CBuffer.data(), CBufSize);
            if (n < 0)
                return orError;
            total += n;
            if (FOnProgress)
                FOnProgress(acEncrypt, total, SpeedLimit);
            if (!EncryptBlock(CBuffer.data(), static_cast<uint32_t>(n)) || !WriteFully(sDest, CBuffer.constData(), n))
                return orError;
            if (CancelEncryption && CancelEncryption())
                return orUserBreak;
            // Only the end of the source leaves the buffer part-filled.
            if (n < static_cast<qint64>(CBufSize))
                break;
        }
    } catch (...) {
        return orError;
    }
    return WriteTrailer(sDest) ? orOk : orError;
}

bool TEncryption::EncryptStream(QIODevice* sSource, QIODevice* sDest, bool SpeedLimit)
{
    return EncryptStreamEx(sSource, sDest, SpeedLimit, nullptr) == orOk;
}

TOpResult TEncryption::DecryptStreamEx(QIODevice* sSource, QIODevice* sDest, int64_t SLength, bool SpeedLimit,
                                       const TStatusEvent& CancelDecryption)
{
    // A length that cannot hold header and trailer is not a stream of this kind.
    if (CBufSize == 0 || !sSource || SLength < GetHeaderSize() + GetTrailerSize() || !ReadHeader(sSource))
        return orError;
    try {
        int64_t remaining = SLength - GetHeaderSize() - GetTrailerSize();
        int64_t total = 0;
        while (remaining > 0) {
            if (FEvent)
                FEvent->WaitFor();
            const qint64 wanted = std::min<int64_t>(CBufSize, remaining);
            // A source that ends early is as much an error as one that fails.
            if (ReadFully(sSource, CBuffer.data(), wanted) != wanted)
                return orError;
            total += wanted;
            if (FOnProgress)
                FOnProgress(acDecrypt, total, SpeedLimit);
            if (!DecryptBlock(CBuffer.data(), static_cast<uint32_t>(wanted)))
                return orError;
            if (sDest && !WriteFully(sDest, CBuffer.constData(), wanted))
                return orError;
            remaining -= wanted;
            if (CancelDecryption && CancelDecryption())
                return orUserBreak;
        }
    } catch (...) {
        return orError;
    }
    return ReadTrailer(sSource) ? orOk : orError;
}

bool TEncryption::DecryptStream(QIODevice* sSource, QIODevice* sDest, int64_t SLength, bool SpeedLimit)
{
    return DecryptStreamEx(sSource, sDest, SLength, SpeedLimit, nullptr) == orOk;
}
