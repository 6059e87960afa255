// Times the copy routine on files that bench/copy_vs_tools.sh prepares and prints the seconds one way took, so
// that the script can put them beside the same work done by the system's tools.
//
//   copy_thread_bench copy SOURCE DEST            one file, the bytes as they are
//   copy_thread_bench files SOURCEDIR DESTDIR [WORKERS]    every file of a folder, WORKERS at a time (default:
//                                                          one per core, at most eight)
//   copy_thread_bench gzip SOURCE DEST            one file into a gzip member
//   copy_thread_bench gzipfiles SOURCEDIR DESTDIR THREADS   every file into a member, THREADS at a time
//   copy_thread_bench verify MEMBER               read a member back and check it

#include "foundation/OrderedWork.h"
#include "transfer/ExtFileTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <cstdio>

namespace {

// The options of the watchdog's backup run.
const TCopyOptions WatchdogOptions = {coOverwrite, coAttributes, coTimeStamp};
constexpr int BufSize = 0x80000;

struct TVerifierState
{
    TCopyRequest Request;
    TCopyToken Token;
};

class TMemberVerifier : private TVerifierState, public TFileCopy
{
public:
    explicit TMemberVerifier(const QString& Member)
        : TVerifierState{TCopyRequest::ForFile(Member, Member, BufSize), {}}, TFileCopy(Request, Token)
    {
        // What the writing copy would know: the CRC and the size of the data, here from the trailer.
        QFile file(Member);
        file.open(QIODevice::ReadOnly);
        file.seek(file.size() - 8);
        const QByteArray trailer = file.read(8);
        FCrc = qFromLittleEndian<uint32_t>(trailer.constData());
        UTotal = qFromLittleEndian<uint32_t>(trailer.constData() + 4);
        FTempDestName = Member;
    }
    int Verify() { return VerifyGzipFile(); }
};

bool RunOne(TCopyThread& Thread, const QString& Name)
{
    Thread.start();
    Thread.wait();
    if (Thread.ErrorCode() == 0)
        return true;
    std::fprintf(stderr, "%s: %d %s\n", qPrintable(Name), Thread.ErrorCode(), qPrintable(Thread.SysErrorMsg()));
    return false;
}

QStringList Files(const QString& Dir)
{
    return QDir(Dir).entryList(QDir::Files, QDir::Name);
}

// Copies every file of SourceDir into DestDir with the copy routine, Workers files at a time, as the backup run
// does; Suffix is added to each copy's name.
bool CopyFiles(const QString& SourceDir, const QString& DestDir, TCopyOptions Options, const QString& Suffix,
               int Workers)
{
    const QStringList names = Files(SourceDir);
    TCopyToken token;
    bool ok = true;
    RunInOrder<TCopyResult>(
        static_cast<int>(names.size()), Workers,
        [&](int Index) {
            TCopyRequest request =
                TCopyRequest::ForFile(SourceDir + u'/' + names[Index], DestDir + u'/' + names[Index] + Suffix, BufSize);
            request.SetOptions(Options);
            return CopyOneFile(request, token);
        },
        [&](int Index, TCopyResult& Result) {
            if (Result.ErrorCode != 0) {
                std::fprintf(stderr, "%s: %d %s\n", qPrintable(names[Index]), Result.ErrorCode,
                             qPrintable(Result.SysErrorMsg));
                ok = false;
            }
            return true;
        },
        [] { return false; });
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: copy_thread_bench copy|files|gzip|gzipfiles|verify ARGS\n");
        return 2;
    }
    const QString& mode = args[0];
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    if (mode == QLatin1String("copy") && args.size() == 3) {
        TWinCopyThread thread(args[1], args[2], nullptr, WatchdogOptions, true, BufSize);
        ok = RunOne(thread, args[1]);
    } else if (mode == QLatin1String("files") && (args.size() == 3 || args.size() == 4)) {
        ok = CopyFiles(args[1], args[2], WatchdogOptions, QString(),
                       args.size() == 4 ? args[3].toInt() : DefaultWorkerCount());
    } else if (mode == QLatin1String("gzip") && args.size() == 3) {
        TWinCopyThread thread(args[1], args[2], nullptr, WatchdogOptions + coCompress, true, BufSize);
        ok = RunOne(thread, args[1]);
    } else if (mode == QLatin1String("gzipfiles") && args.size() == 4) {
        ok = CopyFiles(args[1], args[2], WatchdogOptions + coCompress, QStringLiteral(".gz"), args[3].toInt());
    } else if (mode == QLatin1String("verify")) {
        TMemberVerifier verifier(args[1]);
        ok = verifier.Verify() == 0;
    }
    std::printf("%.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
    return ok ? 0 : 1;
}
