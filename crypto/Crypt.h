#pragma once

// Stored password strings: a password turned into printable text for ini and job files, and back. The text is
// a length prefix, the password's bytes (UTF-8) and random padding up to a fixed length, encrypted as an AES
// stream (crypto/AesLib.h) under a key and written in Ascii85 (or hexadecimal). Other programs of the suite read
// these strings, so the layout stays as it is:
//
//   prefix: 1 byte L + 33 when L < 223, else 2 bytes (L >> 8) & 0x1F, L & 0xFF (L = the password's length)
//   padding: characters "!" to "`" up to ALen bytes of prefix and text
//
// Every caller uses the built-in key and Ascii85, through EncodeStoredPassword and DecodeStoredPassword.

#include <QByteArray>
#include <QString>
#include <optional>

// The 24-byte key under which the suite keeps every stored password.
QByteArray BuiltInKey();

// AText cut to ALen bytes (never inside a UTF-8 sequence), padded at random and written by EncryptString. An
// empty text gives an empty result.
QByteArray EncryptPwdString(const QByteArray& AKey, const QByteArray& AText, int ALen, bool HexMode);
// The length prefix for ALen (none when ALen <= 0) followed by AText, encrypted when AKey is not empty, as text.
// An empty result when the encryption fails.
QByteArray EncryptString(const QByteArray& AKey, const QByteArray& AText, int ALen, bool HexMode);

// The password of a stored string; an empty text gives an empty password.
QByteArray DecryptPwdString(const QByteArray& AKey, const QByteArray& AText, bool HexMode);
// The reverse of EncryptString. A string that does not decode or decrypt, or whose length prefix does not fit,
// gives an empty result; nothing is reported.
QByteArray DecryptString(const QByteArray& AKey, const QByteArray& AText, bool HexMode);

// The stored password string of Password under the built-in key. A password up to 64 bytes is padded to 64; a
// longer one is kept whole (up to the 0x1FFF bytes the prefix can record) rather than cut, since a cut password
// fails where it is used without any hint why. An empty password gives an empty string.
QString EncodeStoredPassword(const QByteArray& Password);
// The password of a stored string under the built-in key; an empty or unreadable string gives an empty password.
QByteArray DecodeStoredPassword(const QString& Stored);
// The same, for a caller that must not lose a stored password: nothing when a string that is not empty does not
// decode (damaged, or written under another key); an empty string gives an empty password.
std::optional<QByteArray> TryDecodeStoredPassword(const QString& Stored);
// The same as text, in a string of the caller's own that the caller wipes (platform/SecretMemory.h) once it is
// used; the bytes decoded on the way are wiped.
std::optional<QString> TryDecodeStoredPasswordText(const QString& Stored);
// The stored string of the text Password (its UTF-8 bytes, wiped once encoded).
QString EncodeStoredPasswordText(const QString& Password);
