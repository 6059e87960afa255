#include "platform/SecretMemory.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(SecretMemoryTest, WipeOverwritesTheStringsOwnBufferOnly)
{
    QString text = QString::fromUtf8("p\xC3\xA4ss-word");
    const QChar* chars = text.constData();
    const qsizetype length = text.size();
    QByteArray bytes = text.toUtf8();
    const char* raw = bytes.constData();
    const qsizetype size = bytes.size();
    WipeSecret(text);
    WipeSecret(bytes);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(bytes.isEmpty());
    // The buffers stay with the strings, so they can be looked at: no character of the password is left.
    ASSERT_EQ(text.constData(), chars);
    ASSERT_EQ(bytes.constData(), raw);
    EXPECT_EQ(QString(chars, length), QString(length, QChar()));
    EXPECT_EQ(QByteArray(raw, size), QByteArray(size, '\0'));

    // A string that shares its buffer leaves the other owner's text as it was.
    const QString kept = QStringLiteral("kept text");
    QString shared = kept;
    WipeSecret(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(kept, QStringLiteral("kept text"));
}

// The kernel shows a process that cannot be dumped by giving its /proc files to root; as root only the flag tells.
bool Dumpable()
{
    const bool flag = TNoCoreDumpScope::Dumpable();
    if (geteuid() != 0) {
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/self/mem")).ownerId() == geteuid(), flag);
    }
    return flag;
}

TEST(SecretMemoryTest, NoCoreDumpWhileAPasswordIsHeld)
{
    if (!Dumpable())
        GTEST_SKIP() << "this process cannot be dumped anyway";
    {
        // Holders that go in another order than they came: the state comes back with the last one only.
        std::optional<TSecretText> first(std::in_place);
        first->Text = QString::fromUtf8("first-secret");
        EXPECT_FALSE(Dumpable());
        TSecretText second;
        second.Text = QString::fromUtf8("second-secret");
        first->Release();
        EXPECT_TRUE(first->Text.isEmpty());
        EXPECT_FALSE(Dumpable()) << "the second password is still held";
        first.reset();
        EXPECT_FALSE(Dumpable());
        second.Release();
        EXPECT_TRUE(second.Text.isEmpty());
        EXPECT_TRUE(Dumpable());
    }
    {
        const TNoCoreDumpScope scope;
        EXPECT_FALSE(Dumpable());
    }
    EXPECT_TRUE(Dumpable());
}

} // namespace
