#include "crypto/Crypt.h"

#include "crypto/AesLib.h"
#include "platform/SecretMemory.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <algorithm>
#include <optional>

namespace {

constexpr int CryptBufSize = 4096;
// The length to which stored passwords are padded, and the longest the length prefix can record.
constexpr int StoredPasswordLength = 64;
constexpr int MaxStoredPasswordLength = 0x1FFF;

// The key is kept scrambled, so that it does not stand in the program file as it is: byte i of the stored text
// is key byte 23 - i XOR (0x5A + 29 * i).
constexpr char StoredKey[] = "B91E2ABE2BC8DDB2530A9E30B6E2926983270FD7976026EF";

constexpr uint32_t Pow85[] = {1, 85, 85 * 85, 85 * 85 * 85, 85u * 85 * 85 * 85};

// Ascii85 of Data: groups of 4 bytes, most significant first; "z" for a group of four zero bytes; a final group
// of n < 4 bytes as the first n + 1 of its 5 digits. That final group is filled up with the smallest value that
// makes the dropped digits zero: a reader that pads with "!" and one that pads with "u" both get the bytes back.
QByteArray Ascii85Encode(const QByteArray& Data)
{
    QByteArray out;
    out.reserve(Data.size() / 4 * 5 + 5);
    const auto* p = reinterpret_cast<const unsigned char*>(Data.constData());
    const qsizetype size = Data.size();
    for (qsizetype i = 0; i < size; i += 4) {
        const int n = static_cast<int>(std::min<qsizetype>(4, size - i));
        uint64_t value = 0;
        for (int j = 0; j < 4; ++j)
            value = value << 8 | (j < n ? p[i + j] : 0u);
        if (n == 4 && value == 0) {
            out += 'z';
            continue;
        }
        if (n < 4) {
            const uint64_t step = Pow85[4 - n];
            value = (value + step - 1) / step * step;
        }
        char digits[5];
        for (int j = 4; j >= 0; --j) {
            digits[j] = static_cast<char>(value % 85 + 33);
            value /= 85;
        }
        out.append(digits, n + 1);
    }
    return out;
}

// The bytes of an Ascii85 text; a short final group is padded with Pad ("!" or "u"). Nothing for a text that is
// not Ascii85: a character outside "!" to "u" and "z", a "z" inside a group, a final group of one character or
// a group above 32 bits.
std::optional<QByteArray> Ascii85Decode(const QByteArray& Text, char Pad)
{
    QByteArray out;
    out.reserve(Text.size() / 5 * 4 + 4);
    const qsizetype size = Text.size();
    qsizetype i = 0;
    while (i < size) {
        if (Text[i] == 'z') {
            out.append(4, '\0');
            ++i;
            continue;
        }
        const int n = static_cast<int>(std::min<qsizetype>(5, size - i));
        if (n == 1)
            return std::nullopt;
        uint64_t value = 0;
        for (int j = 0; j < 5; ++j) {
            const char c = j < n ? Text[i + j] : Pad;
            if (c < '!' || c > 'u')
                return std::nullopt;
            value = value * 85 + static_cast<unsigned>(c - '!');
        }
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        for (int j = 0; j < n - 1; ++j)
            out += static_cast<char>(value >> (24 - 8 * j));
        i += n;
    }
    return out;
}

// Two characters per byte; a pair that is no hexadecimal number gives 0, a lone last character is ignored.
QByteArray HexDecode(const QByteArray& Text)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(c | 0x20);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    QByteArray out;
    for (qsizetype i = 0; i + 1 < Text.size(); i += 2) {
        const int high = digit(Text[i]);
        const int low = digit(Text[i + 1]);
        out += static_cast<char>(high >= 0 && low >= 0 ? high * 16 + low : 0);
    }
    return out;
}

std::optional<QByteArray> Decrypt(TEncryption& Crypt, const QByteArray& Data)
{
    QByteArray plain;
    QBuffer source;
    source.setData(Data);
    QBuffer dest(&plain);
    if (!source.open(QIODevice::ReadOnly) || !dest.open(QIODevice::WriteOnly) ||
        !Crypt.DecryptStream(&source, &dest, Data.size(), false))
        return std::nullopt;
    return plain;
}

} // namespace

QByteArray BuiltInKey()
{
    const QByteArray stored = QByteArray::fromHex(StoredKey);
    QByteArray key(stored.size(), '\0');
    for (qsizetype i = 0; i < stored.size(); ++i)
        key[stored.size() - 1 - i] = static_cast<char>(stored[i] ^ ((0x5A + 29 * i) & 0xFF));
    return key;
}

QByteArray EncryptPwdString(const QByteArray& AKey, const QByteArray& AText, int ALen, bool HexMode)
{
    if (AText.isEmpty())
        return {};
    qsizetype cut = std::min<qsizetype>(AText.size(), std::max(ALen, 0));
    // Step back over UTF-8 continuation bytes, so that the kept text ends with a whole character.
    while (cut > 0 && cut < AText.size() && (static_cast<unsigned char>(AText[cut]) & 0xC0) == 0x80)
        --cut;
    QByteArray text = AText.left(cut);
    const int len = static_cast<int>(text.size());
    for (int i = 0; i < ALen - len - 1; ++i)
        text += static_cast<char>(QRandomGenerator::system()->bounded(64) + 33);
    return EncryptString(AKey, text, len, HexMode);
}

QByteArray EncryptString(const QByteArray& AKey, const QByteArray& AText, int ALen, bool HexMode)
{
    QByteArray data;
    if (ALen > 0 && ALen < 223) {
        data += static_cast<char>(ALen + 33);
    } else if (ALen >= 223) {
        data += static_cast<char>((ALen >> 8) & 0x1F);
        data += static_cast<char>(ALen & 0xFF);
    }
    data += AText;
    if (!AKey.isEmpty()) {
        QByteArray encrypted;
        QBuffer source(&data);
        QBuffer dest(&encrypted);
        TEncryption crypt(AKey, 0, CryptBufSize);
        if (!source.open(QIODevice::ReadOnly) || !dest.open(QIODevice::WriteOnly) ||
            !crypt.EncryptStream(&source, &dest, false))
            return {};
        data = encrypted;
    }
    return HexMode ? data.toHex().toUpper() : Ascii85Encode(data);
}

QByteArray DecryptPwdString(const QByteArray& AKey, const QByteArray& AText, bool HexMode)
{
    if (AText.isEmpty())
        return {};
    return DecryptString(AKey, AText, HexMode);
}

namespace {

// DecryptString that tells a text that does not decode (nothing) from one that holds an empty password.
std::optional<QByteArray> TryDecryptString(const QByteArray& AKey, const QByteArray& AText, bool HexMode)
{
    std::optional<QByteArray> data = HexMode ? HexDecode(AText) : Ascii85Decode(AText, '!');
    if (data && !AKey.isEmpty()) {
        TEncryption crypt(AKey, 0, CryptBufSize);
        std::optional<QByteArray> plain = Decrypt(crypt, *data);
        if (!plain && !HexMode) {
            // Writers that filled the final partial group otherwise may have left its last byte one too small
            // for a "!"-padded reading; the "u"-padded reading then gives it, and the authentication code tells
            // which of the two is right.
            const std::optional<QByteArray> upper = Ascii85Decode(AText, 'u');
            if (upper && upper != data)
                plain = Decrypt(crypt, *upper);
        }
        data = plain;
    }
    if (!data || data->isEmpty())
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data->constData());
    const qsizetype size = data->size();
    qsizetype start = 1;
    qsizetype length = p[0] - 33;
    if (p[0] <= 32) {
        if (size < 2)
            return std::nullopt;
        start = 2;
        length = p[0] * 256 + p[1];
    }
    if (start + length > size)
        return std::nullopt;
    return data->mid(start, length);
}

} // namespace

QByteArray DecryptString(const QByteArray& AKey, const QByteArray& AText, bool HexMode)
{
    if (AText.isEmpty())
        return {};
    return TryDecryptString(AKey, AText, HexMode).value_or(QByteArray());
}

QString EncodeStoredPassword(const QByteArray& Password)
{
    const auto length = std::clamp<qsizetype>(Password.size(), StoredPasswordLength, MaxStoredPasswordLength);
    return QString::fromLatin1(EncryptPwdString(BuiltInKey(), Password, static_cast<int>(length), false));
}

QByteArray DecodeStoredPassword(const QString& Stored)
{
    return DecryptPwdString(BuiltInKey(), Stored.toUtf8(), false);
}

std::optional<QByteArray> TryDecodeStoredPassword(const QString& Stored)
{
    if (Stored.isEmpty())
        return QByteArray();
    return TryDecryptString(BuiltInKey(), Stored.toUtf8(), false);
}

std::optional<QString> TryDecodeStoredPasswordText(const QString& Stored)
{
    std::optional<QByteArray> bytes = TryDecodeStoredPassword(Stored);
    if (!bytes)
        return std::nullopt;
    QString text = QString::fromUtf8(*bytes);
    WipeSecret(*bytes);
    return text;
}

QString EncodeStoredPasswordText(const QString& Password)
{
    QByteArray bytes = Password.toUtf8();
    QString stored = EncodeStoredPassword(bytes);
    WipeSecret(bytes);
    return stored;
}
