// Throughput of the AES stream (AES-256, counter mode, HMAC-SHA1) with the block size the copy threads use, in
// two settings: a large stream held in memory (every byte read from and written to main memory, as the copies
// in and out of the stream function must), and a stream between devices whose data stays in the processor's
// cache (a source that hands out one cached block again and again, a destination that drops what it gets), which
// measures the stream function itself the way `openssl speed` measures a cipher. bench/aes_vs_openssl.sh puts
// both beside the one-core limit of AES-256-CTR plus SHA-1.
#include "crypto/AesLib.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype StreamSize = qsizetype(256) << 20;
constexpr int BlockSize = 0x80000;
const QByteArray Password = "benchmark password";

const QByteArray& Plain()
{
    static const QByteArray data = [] {
        QByteArray d(StreamSize, '\0');
        uint32_t x = 2463534242u;
        for (qsizetype i = 0; i < StreamSize; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            d[i] = static_cast<char>(x);
        }
        return d;
    }();
    return data;
}

const QByteArray& Encrypted()
{
    static const QByteArray data = [] {
        QByteArray out;
        QBuffer source;
        source.setData(Plain());
        source.open(QIODevice::ReadOnly);
        QBuffer dest(&out);
        dest.open(QIODevice::WriteOnly);
        TEncryption crypt(Password, 3, BlockSize);
        crypt.EncryptStream(&source, &dest, false);
        return out;
    }();
    return data;
}

void Run(benchmark::State& State, const QByteArray& Input, bool Encrypt)
{
    TEncryption crypt(Password, 3, BlockSize);
    // Written once before the timing, so that the first run is not charged with the system's first touch of
    // every page of the output: with a run of a second or more that one run would be all that is measured.
    QByteArray output(StreamSize + 64, '\0');
    for (auto _ : State) {
        QBuffer source;
        source.setData(Input);
        source.open(QIODevice::ReadOnly);
        output.resize(0);
        QBuffer dest(&output);
        dest.open(QIODevice::WriteOnly);
        const TOpResult result = Encrypt ? crypt.EncryptStreamEx(&source, &dest, false, nullptr)
                                         : crypt.DecryptStreamEx(&source, &dest, Input.size(), false, nullptr);
        if (result != orOk)
            State.SkipWithError("stream function failed");
        benchmark::DoNotOptimize(output.constData());
    }
    State.SetBytesProcessed(State.iterations() * StreamSize);
}

// Hands out Head, then a cached block of the plaintext again and again up to Size bytes.
class TCachedSource : public QIODevice
{
public:
    TCachedSource(QByteArray AHead, qint64 ASize)
        : FHead(std::move(AHead)), FBlock(Plain().left(BlockSize)), FSize(ASize)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        const qint64 at = pos();
        qint64 n = std::min(MaxSize, FSize - at);
        if (at < FHead.size())
            n = std::min(n, FHead.size() - at);
        const char* from = at < FHead.size() ? FHead.constData() + at : FBlock.constData();
        std::memcpy(Data, from, static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FHead;
    QByteArray FBlock;
    qint64 FSize;
};

// Takes every write and keeps nothing, as /dev/null does.
class TSink : public QIODevice
{
public:
    TSink() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    qint64 Written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 MaxSize) override
    {
        Written += MaxSize;
        return MaxSize;
    }
};

void BM_EncryptStream(benchmark::State& State)
{
    Run(State, Plain(), true);
}

void BM_DecryptStream(benchmark::State& State)
{
    Run(State, Encrypted(), false);
}

void BM_EncryptCached(benchmark::State& State)
{
    TEncryption crypt(Password, 3, BlockSize);
    for (auto _ : State) {
        TCachedSource source({}, StreamSize);
        TSink dest;
        if (crypt.EncryptStreamEx(&source, &dest, false, nullptr) != orOk)
            State.SkipWithError("stream function failed");
    }
    State.SetBytesProcessed(State.iterations() * StreamSize);
}

// Salt and verifier of a real stream, then cached blocks: the authentication code at the end cannot match, but
// up to it the work is that of any decryption.
void BM_DecryptCached(benchmark::State& State)
{
    TEncryption crypt(Password, 3, BlockSize);
    const QByteArray head = Encrypted().left(crypt.GetHeaderSize());
    const qint64 length = head.size() + StreamSize + crypt.GetTrailerSize();
    for (auto _ : State) {
        TCachedSource source(head, length);
        TSink dest;
        if (crypt.DecryptStreamEx(&source, &dest, length, false, nullptr) != orError || dest.Written != StreamSize)
            State.SkipWithError("stream function did not decrypt the whole body");
    }
    State.SetBytesProcessed(State.iterations() * StreamSize);
}

} // namespace

BENCHMARK(BM_EncryptStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecryptStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncryptCached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecryptCached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
