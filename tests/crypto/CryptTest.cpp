#include "crypto/Crypt.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QByteArray Chars70 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_=+!?$%";

QByteArray Peer(const QStringList& Args)
{
    QProcess peer;
    peer.start("/usr/bin/python3", QStringList{QV_TEST_DATA_DIR "/crypto/winzip_aes.py"} + Args);
    EXPECT_TRUE(peer.waitForFinished(60000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().constData();
    return peer.readAllStandardOutput().trimmed();
}

// The Ascii85 of a writer that fills a final partial group with the bytes of the group before it.
QByteArray PreviousGroupFilledAscii85(const QByteArray& Data, bool* BangReadingTooSmall)
{
    QByteArray out;
    unsigned char group[4] = {};
    *BangReadingTooSmall = false;
    for (qsizetype i = 0; i < Data.size(); i += 4) {
        const int n = static_cast<int>(std::min<qsizetype>(4, Data.size() - i));
        for (int j = 0; j < n; ++j)
            group[j] = static_cast<unsigned char>(Data[i + j]);
        uint64_t value = 0;
        for (const unsigned char b : group)
            value = value << 8 | b;
        char digits[5];
        uint64_t rest = value;
        for (int j = 4; j >= 0; --j) {
            digits[j] = static_cast<char>(rest % 85 + 33);
            rest /= 85;
        }
        if (n < 4) {
            uint64_t bang = 0;
            for (int j = 0; j < 5; ++j)
                bang = bang * 85 + (j <= n ? static_cast<uint64_t>(digits[j] - 33) : 0);
            *BangReadingTooSmall = (bang >> 8 * (4 - n)) != (value >> 8 * (4 - n));
        }
        if (n == 4 && value == 0)
            out += 'z';
        else
            out.append(digits, n + 1);
    }
    return out;
}

} // namespace

TEST(Crypt, RoundTripForEveryLength)
{
    const QByteArray key = BuiltInKey();
    ASSERT_EQ(key.size(), 24);
    const QByteArray euro = "\xE2\x82\xAC";
    struct Case
    {
        QByteArray password, expected;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "a"},
        {Chars70.left(62), Chars70.left(62)},
        {Chars70.left(63), Chars70.left(63)},
        {Chars70.left(64), Chars70.left(64)},
        {Chars70, Chars70.left(64)},
        {QByteArray(300, 'q'), QByteArray(64, 'q')},
        {"Grüße, \xE5\xAF\x86\xE7\xA0\x81 " + euro, "Grüße, \xE5\xAF\x86\xE7\xA0\x81 " + euro},
        // The cut at 64 bytes would fall inside the euro sign: the whole character goes.
        {Chars70.left(63) + euro + "tail", Chars70.left(63)},
    };
    for (const bool hex : {false, true}) {
        for (const auto& c : cases) {
            // Repeated, so that many different final bytes pass through a final partial Ascii85 group.
            const int repeats = !hex && c.expected.size() == 64 ? 200 : 2;
            for (int r = 0; r < repeats; ++r) {
                const QByteArray stored = EncryptPwdString(key, c.password, 64, hex);
                if (c.expected.isEmpty()) {
                    EXPECT_TRUE(stored.isEmpty());
                } else {
                    const qsizetype bytes = c.expected.size() == 64 ? 85 : 84;
                    EXPECT_EQ(stored.size(), hex ? 2 * bytes : (bytes == 85 ? 107 : 105)) << c.password.data();
                }
                ASSERT_EQ(DecryptPwdString(key, stored, hex), c.expected) << c.password.data() << " " << hex;
            }
        }
    }
}

TEST(Crypt, PlaintextLayout)
{
    struct Case
    {
        QByteArray password;
        qsizetype size;
        int prefix;
        int padding;
    };
    const Case cases[] = {
        {"x", 64, 34, 62},
        {Chars70.left(62), 64, 95, 1},
        {Chars70.left(63), 64, 96, 0},
        {Chars70.left(64), 65, 97, 0},
        {Chars70, 65, 97, 0},
    };
    for (const auto& c : cases) {
        // Without a key the plaintext is written as it is.
        const QByteArray plain = QByteArray::fromHex(EncryptPwdString({}, c.password, 64, true));
        ASSERT_EQ(plain.size(), c.size) << c.password.data();
        EXPECT_EQ(static_cast<unsigned char>(plain[0]), c.prefix);
        const qsizetype textLength = c.size - 1 - c.padding;
        EXPECT_EQ(plain.mid(1, textLength), c.password.left(textLength));
        for (const char p : plain.mid(1 + textLength))
            EXPECT_TRUE(p >= '!' && p <= '`') << int(p);
    }

    // Lengths of 223 and more take a 2-byte prefix.
    const QByteArray longText(300, 'L');
    const QByteArray stored = EncryptString({}, longText, 300, true);
    EXPECT_EQ(QByteArray::fromHex(stored).left(2).toHex(), "012c");
    EXPECT_EQ(DecryptString({}, stored, true), longText);
    EXPECT_EQ(DecryptString(BuiltInKey(), EncryptString(BuiltInKey(), longText, 300, false), false), longText);
}

TEST(Crypt, EncryptionsOfOnePasswordDiffer)
{
    const QByteArray a = EncryptPwdString(BuiltInKey(), "same", 64, false);
    const QByteArray b = EncryptPwdString(BuiltInKey(), "same", 64, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(DecryptPwdString(BuiltInKey(), a, false), DecryptPwdString(BuiltInKey(), b, false));
}

TEST(Crypt, Ascii85Form)
{
    struct Case
    {
        QByteArray data;
        const char* text;
    };
    const Case cases[] = {
        {"Man ", "9jqo^"},
        {QByteArray(4, '\0'), "z"},
        {QByteArray(5, '\0'), "z!!"},
        // A final partial group is filled so that the dropped digits are zero ("!"): a reader padding with "!"
        // and one padding with "u" both get the bytes back.
        {"M", "9a"},
        {"Ma", "9jo"},
        {"Man", "9jqp"},
        {"\xFF", "rs"},
        {"\xFF\xFF\xFF", "s8W*"},
        {"Man is", "9jqo^Blb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncryptString({}, c.data, 0, false), c.text) << c.text;
}

// A damaged or hand-edited string reads as no password, without reading outside what it holds.
TEST(Crypt, DamagedStringsReadAsEmpty)
{
    const QByteArray key = BuiltInKey();
    const QByteArray good = EncryptPwdString(key, "secret", 64, false);
    ASSERT_EQ(DecryptPwdString(key, good, false), "secret");
    const auto replaced = [&](qsizetype Pos, char C) {
        QByteArray s = good;
        s[Pos] = C;
        return s;
    };
    struct Case
    {
        const char* name;
        QByteArray key, text;
        bool hex;
    };
    const Case cases[] = {
        {"character above u", key, replaced(7, 'v'), false},
        {"tilde", key, replaced(7, '~'), false},
        {"blank", key, replaced(7, ' '), false},
        {"z inside a group", key, replaced(2, 'z'), false},
        {"group above 32 bits", key, "uuuuu" + good.mid(5), false},
        {"other character", key, replaced(50, good[50] == '!' ? '"' : '!'), false},
        {"cut short", key, good.left(good.size() - 5), false},
        {"one character", key, "A", false},
        {"lone last character", key, good + "A", false},
        {"hex text read as Ascii85", key, EncryptPwdString(key, "secret", 64, true), false},
        {"wrong key", "another key of 24 bytes!", good, false},
        {"not hexadecimal", key, QByteArray(168, 'Z'), true},
        {"odd hex", key, "ABC", true},
        {"prefix longer than the text", {}, EncryptString({}, "abc", 10, false), false},
        {"2-byte prefix without second byte", {}, EncryptString({}, QByteArray(1, ' '), 0, false), false},
        {"2-byte prefix longer than the text", {}, EncryptString({}, "ab", 300, true), true},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(DecryptPwdString(c.key, c.text, c.hex).isEmpty()) << c.name;
}

// A caller that keeps stored passwords tells a damaged string from an empty password.
TEST(Crypt, TryDecodeTellsDamagedFromEmpty)
{
    const QString good = EncodeStoredPassword("secret");
    EXPECT_EQ(TryDecodeStoredPassword(good), std::optional<QByteArray>("secret"));
    EXPECT_EQ(TryDecodeStoredPassword(QString()), std::optional<QByteArray>(QByteArray()));
    for (const QString& damaged : {good.left(good.size() - 5), QStringLiteral("garbled~~"), good + u'A'})
        EXPECT_EQ(TryDecodeStoredPassword(damaged), std::nullopt) << damaged.toStdString();
}

// Strings whose final partial group was filled from the group before it read back too, also in the cases
// where a "!"-padded reading makes the last byte one too small.
TEST(Crypt, ReadsStringsWithOtherwiseFilledFinalGroup)
{
    const QByteArray key = BuiltInKey();
    int tooSmall = 0;
    for (int attempt = 0; attempt < 5000 && tooSmall < 3; ++attempt) {
        const QByteArray encrypted = QByteArray::fromHex(EncryptPwdString(key, Chars70, 64, true));
        ASSERT_EQ(encrypted.size(), 85);
        bool bangTooSmall = false;
        const QByteArray stored = PreviousGroupFilledAscii85(encrypted, &bangTooSmall);
        tooSmall += bangTooSmall;
        ASSERT_EQ(DecryptPwdString(key, stored, false), Chars70.left(64)) << stored.data();
    }
    EXPECT_EQ(tooSmall, 3);
}

// Standard Ascii85 with the independent AES implementation: it reads what this code writes and the other way
// round. Its writer fills a final partial group with zero bytes.
TEST(Crypt, InteroperatesWithStandardAscii85)
{
    const QByteArray key = BuiltInKey();
    const QByteArray passwords[] = {"secret", Chars70.left(63), Chars70.left(64), Chars70, "Grüße \xE2\x82\xAC"};
    for (const QByteArray& password : passwords) {
        const QByteArray expected = password.left(64);
        const QByteArray ours = EncryptPwdString(key, password, 64, false);
        EXPECT_EQ(Peer({"pwddecode", key.toHex(), ours}), expected.toHex()) << password.data();
        for (int r = 0; r < 3; ++r) {
            const QByteArray theirs = Peer({"pwdencode", key.toHex(), password.toHex()});
            EXPECT_EQ(DecryptPwdString(key, theirs, false), expected) << theirs.data();
        }
    }
}
