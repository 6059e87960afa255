// Throughput of the AES stream (AES-256, counter mode, HMAC-SHA1) over a large stream held in memory, with the
// block size the copy threads use. bench/aes_vs_openssl.sh puts it beside openssl's plain AES-256-CTR.
#include "crypto/AesLib.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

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

void BM_EncryptStream(benchmark::State& State)
{
    Run(State, Plain(), true);
}

void BM_DecryptStream(benchmark::State& State)
{
    Run(State, Encrypted(), false);
}

} // namespace

BENCHMARK(BM_EncryptStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecryptStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
