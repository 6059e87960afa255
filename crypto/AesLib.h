#pragma once

// Password-based encryption of a stream in the layout of zip's AES encryption (AE-1/AE-2):
//
//   salt (8, 12 or 16 bytes) | password verifier (2) | ciphertext (as long as the data) | authentication code (10)
//
// Keys come from PBKDF2-HMAC-SHA1 over the password and the salt (1000 iterations); the data is encrypted with
// AES-128/192/256 in counter mode with a little-endian 64-bit block counter that starts at 1, and the code is the
// first 10 bytes of HMAC-SHA1 over the ciphertext. The same layout is the data of encrypted gzip members, zip
// entries, encrypted copies and stored password strings.
//
// Decryption streams: the plaintext reaches the destination before the authentication code at the end can be
// checked. A caller that gets orError (or orUserBreak) must throw away what was written.

#include "foundation/FileEvents.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

class QIODevice;
class TManualResetEvent;
struct TFCryptContext;

enum TOpResult { orOk, orError, orUserBreak };

// PBKDF2 (RFC 2898) with HMAC-SHA1; an empty result when the derivation fails.
QByteArray Pbkdf2HmacSha1(const QByteArray& Password, const QByteArray& Salt, int Iterations, int KeyLength);

// Key mode, password and working state of one encryption or decryption at a time. One object serves many
// streams in turn: each header read or written starts a new one. Used by one thread at a time.
class TCrypt
{
public:
    // Keeps the first 128 bytes of Password (two passwords that agree in them are the same key) and a block
    // buffer of ABufSize bytes; the stream functions fail when ABufSize is not positive.
    TCrypt(const QByteArray& Password, int AMode, int ABufSize);
    virtual ~TCrypt();
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    // 1 = AES-128, 2 = AES-192, 3 = AES-256. Any other value chooses by the password's length L in bytes:
    // L < 32 gives 1, L >= 48 gives 3, otherwise 2.
    int KeyMode() const { return FMode; }
    void SetKeyMode(int AMode);
    // False once a key mode was chosen from the password's length instead of being given.
    bool FixedKey() const { return FFixedKey; }

    int GetHeaderSize() const { return SaltLength() + 2; }
    int GetTrailerSize() const { return 10; }

    // Encrypts BLen bytes in place and adds the ciphertext to the authentication code. Blocks of any length may
    // follow each other. False when no header was read or written since the last trailer.
    bool EncryptBlock(void* Buffer, uint32_t BLen);
    // Adds BLen ciphertext bytes to the authentication code, then decrypts them in place.
    bool DecryptBlock(void* Buffer, uint32_t BLen);

    // Finishes the authentication code and writes its 10 bytes.
    bool WriteTrailer(QIODevice* sDest);
    // Reads the salt, derives the keys and reads the verifier: true when it matches this password.
    bool ReadHeader(QIODevice* sSource);
    // Finishes the authentication code and compares it with the next 10 bytes of the source.
    bool ReadTrailer(QIODevice* sSource);

    // Pause event of the copy thread that uses this object, or null: the stream functions wait on it before
    // each block. The object never owns it.
    TManualResetEvent* FEvent = nullptr;

protected:
    int SaltLength() const { return 4 * FMode + 4; }
    int KeyLength() const { return 8 * FMode + 8; }
    // Derives the keys from the password and Salt, resets counter and authentication code and gives the
    // password verifier.
    bool StartCrypt(const QByteArray& Salt, QByteArray& Verifier);

    std::unique_ptr<TFCryptContext> FCryptCtx;
    QByteArray FPwd;
    uint32_t CBufSize = 0;
    QByteArray CBuffer;

private:
    int FMode = 1;
    bool FFixedKey = true;
};

// Adds the salt source and the stream functions. A stream function never throws: every failure of the source,
// the destination or the handlers becomes orError.
class TEncryption : public TCrypt
{
public:
    TEncryption(const QByteArray& Password, int AMode, int ABufSize);

    // Draws a new random salt, derives the keys and writes salt and verifier.
    bool WriteHeader(QIODevice* sDest);

    // Encrypts the source from its current position to its end into sDest: header, data, trailer.
    TOpResult EncryptStreamEx(QIODevice* sSource, QIODevice* sDest, bool SpeedLimit,
                              const TStatusEvent& CancelEncryption);
    bool EncryptStream(QIODevice* sSource, QIODevice* sDest, bool SpeedLimit);

    // Decrypts SLength bytes (header, data and trailer) from the source's current position into sDest. A null
    // sDest only checks password and authentication code. A source that ends before SLength bytes is an error.
    TOpResult DecryptStreamEx(QIODevice* sSource, QIODevice* sDest, int64_t SLength, bool SpeedLimit,
                              const TStatusEvent& CancelDecryption);
    bool DecryptStream(QIODevice* sSource, QIODevice* sDest, int64_t SLength, bool SpeedLimit);

    // Called in the thread that runs the stream function: acEncrypt or acDecrypt with the bytes done so far.
    TFileProgressEvent FOnProgress;
};
