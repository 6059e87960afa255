/*
 * Carries out a backup or restore job read from an ini file, one file at a time. RunStandInCopy
 * opens the job and hands it to Backup or Restore, which list the source files, work out each
 * target and pass the pair to CopyFile or UnzipFile. Log lines and the exit code gather in one
 * TStandInCopy: a failed file sets the code to 4 and the run goes on, while a setting that is
 * refused gives 6 before anything is copied.
 */
#include "tests/fakes/StandInCopy.h"

#include "foundation/PathUtils.h"
#include "foundation/QvError.h"
#include "foundation/QvIntegration.h"
#include "foundation/StringUtils.h"
#include "foundation/UnicodeIniFile.h"
#include "transfer/FileCopy.h"
#include "transfer/FileErrors.h"
#include "transfer/ZLibEx.h"
#include "transfer/ZipFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString GlobalSect = QStringLiteral("Global");
const QString RestoreSect = QStringLiteral("Restore");
const QString ZipSuffix = QStringLiteral(".zip");

// The regular files below Folder, links neither followed nor taken, hidden ones included, in a stable order.
QStringList FilesBelow(const QString& Folder)
{
    QStringList files;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isFile() && !info.isSymLink())
            files << info.filePath();
    }
    // QDirIterator promises no order, so sorting keeps the log lines of two runs comparable. The
    // list is complete before the caller copies its first file, so copies written below Folder in
    // that loop are not picked up by it.
    files.sort();
    return files;
}

// Logs a success and returns true, so that a caller can log and return in one statement; Failed is
// its counterpart with false.
bool Copied(TStandInCopy& Result, const QString& Source, const QString& Dest)
{
    Result.Lines << QStringLiteral("  Copied: ") + VisibleName(Source) + QStringLiteral(" -> ") + VisibleName(Dest);
    return true;
}

bool Failed(TStandInCopy& Result, const QString& Source, const QString& Why)
{
    Result.Lines << QStringLiteral("  *** Not copied: ") + VisibleName(Source) + QStringLiteral(": ") +
                        VisibleName(Why);
    // Nothing sets the code back to 0, so one failed file marks the whole run even when later
    // files succeed.
    Result.ExitCode = 4;
    return false;
}

// Ends a job as a whole, unlike Failed, which concerns one file; the caller returns the result
// right after it.
void Refuse(TStandInCopy& Result, const QString& Why)
{
    Result.Lines << QStringLiteral("  *** ") + Why;
    Result.ExitCode = 6;
}

// Copies Source to Dest as the copy threads do, as a one-entry zip file with Zip; true when it was copied.
bool CopyFile(TStandInCopy& Result, const QString& Source, const QString& Dest, bool Zip)
{
    if (!QDir().mkpath(QFileInfo(Dest).absolutePath()))
        return Failed(Result, Source, QStringLiteral("its folder cannot be made"));
    TCopyRequest request = TCopyRequest::ForFile(Source, Dest);
    request.SetOptions(Zip ? TCopyOptions{coOverwrite, coTimeStamp, coCompress, coZipCompress}
                           : TCopyOptions{coOverwrite, coTimeStamp});
    TCopyToken token;
    const TCopyResult copy = CopyOneFile(request, token);
    // An error code with the ClassWarning bit still counts as copied: only a non-zero code without
    // that bit is a failure.
    if (copy.ErrorCode != 0 && (copy.ErrorCode & CopyError::ClassWarning) == 0)
        return Failed(Result, Source, CopyErrorText(copy.ErrorCode, QString(), copy.SysErrorMsg));
    return Copied(Result, Source, Dest);
}

// Unpacks the one-entry zip file Source into Dest; true when it was unpacked.
bool UnzipFile(TStandInCopy& Result, const QString& Source, const QString& Dest)
{
    QFile in(Source);
    TZipFileInfo info;
    // Only plain entries are taken: method 0 is stored and method 8 deflated data, and bit 0 of
    // the flags marks an encrypted entry in the zip format.
    if (!in.open(QIODevice::ReadOnly) || !ReadZipLocalHeader(&in, info) || info.KeyMode != 0 || (info.Flag & 1) ||
        (info.Method != 0 && info.Method != 8))
        return Failed(Result, Source, QStringLiteral("no zip file that the stand-in can unpack"));
    if (!QDir().mkpath(QFileInfo(Dest).absolutePath()))
        return Failed(Result, Source, QStringLiteral("its folder cannot be made"));
    // QSaveFile writes to a temporary file and replaces Dest only in commit, so each failure
    // return before that leaves an existing Dest as it was.
    QSaveFile out(Dest);
    if (!out.open(QIODevice::WriteOnly))
        return Failed(Result, Source, out.errorString());
    try {
        if (info.Method == 0) {
            out.write(in.read(info.CSize));
        } else {
            // Negative window bits are zlib's way to ask for raw deflate data without a zlib
            // header, which is how a zip entry holds it. The input is limited to the entry's CSize
            // bytes.
            TZDecompressionStream inflate(&in, info.CSize, -15);
            char buffer[65536];
            for (int count; (count = inflate.Read(buffer, sizeof buffer)) > 0;)
                out.write(buffer, count);
        }
    } catch (const EQvError& Error) {
        return Failed(Result, Source, Error.Message());
    }
    // The size is compared before commit: if the header says 1000 bytes and 900 came out, the file
    // fails and Dest is not replaced.
    if (out.size() != info.USize || !out.commit())
        return Failed(Result, Source, QStringLiteral("damaged zip file or write error"));
    return Copied(Result, Source, Dest);
}

// Works through the job's folder sections in order and counts the files copied. Encryption is
// tested first, so a refused job leaves the destination untouched.
TStandInCopy Backup(TUnicodeIniFile& Job)
{
    TStandInCopy result;
    if (Job.ReadInteger(GlobalSect, QStringLiteral("Encrypt"), 0) != 0) {
        Refuse(result, QStringLiteral("The stand-in of the main program does not encrypt: nothing was copied"));
        return result;
    }
    const QString dest = Job.ReadString(GlobalSect, QStringLiteral("Destination"), QString());
    // A non-zero DestMode leaves drive empty, and the loop below then puts the files straight
    // below the destination without a drive folder.
    const QString drive = Job.ReadInteger(GlobalSect, QStringLiteral("DestMode"), 0) != 0
                              ? QString()
                              : Job.ReadString(GlobalSect, QStringLiteral("DriveId"), GetDriveTemplate());
    const bool zip = Job.ReadBool(GlobalSect, QStringLiteral("Compress"), false);
    const int dirCount = Job.ReadInteger(GlobalSect, QStringLiteral("DirCount"), 0);
    int files = 0;
    for (int i = 0; i < dirCount; ++i) {
        // The index is padded to three digits, so i = 7 reads section "Dir007".
        const QString section = QStringLiteral("Dir%1").arg(i, 3, 10, QChar(u'0'));
        const QString folder = Job.ReadString(section, QStringLiteral("Source"), QString());
        // A section without an Enabled entry counts as switched off.
        if (!Job.ReadBool(section, QStringLiteral("Enabled"), false) || folder.isEmpty())
            continue;
        for (const QString& file : FilesBelow(folder)) {
            // Where the main program keeps the file: the destination, its drive's folder, its path on the drive.
            const QString base = drive.isEmpty() ? dest : AddPath(dest, DriveToFolderName(drive, file));
            // The suffix is added to the full name, "a.txt" becoming "a.txt.zip", so that "a.txt"
            // and "a.doc" get different zip files and Restore can get the name back by cutting it
            // off.
            if (CopyFile(result, file, AddPath(base, RemoveDrive(file)) + (zip ? ZipSuffix : QString()), zip))
                ++files;
        }
    }
    result.Lines << QStringLiteral("==> %1 files backed up to %2%3")
                        .arg(files)
                        .arg(VisibleName(dest), zip ? QStringLiteral(" (as zip files)") : QString());
    return result;
}

// Mirrors the tree below Source into DestDir. ClearDest is tested before any file is touched.
TStandInCopy Restore(TUnicodeIniFile& Job)
{
    TStandInCopy result;
    if (Job.ReadBool(RestoreSect, QStringLiteral("ClearDest"), false)) {
        Refuse(result, QStringLiteral("The stand-in of the main program does not clear folders: nothing was restored"));
        return result;
    }
    // cleanPath drops a trailing slash, which the slicing below relies on: "/b/job/" becomes
    // "/b/job", and cutting 6 + 1 characters from "/b/job/d/a.txt" leaves "d/a.txt".
    const QString source = QDir::cleanPath(Job.ReadString(RestoreSect, QStringLiteral("Source"), QString()));
    const QString dest = Job.ReadString(RestoreSect, QStringLiteral("DestDir"), QString());
    const bool unzip = Job.ReadInteger(RestoreSect, QStringLiteral("UnCompress"), 0) == 3;
    int files = 0;
    for (const QString& file : FilesBelow(source)) {
        const QString target = AddPath(dest, file.sliced(source.size() + 1));
        // Files without the suffix are copied as they are even when unzipping, and the test is
        // case-sensitive, so "a.ZIP" is copied too.
        const bool done = unzip && target.endsWith(ZipSuffix)
                              ? UnzipFile(result, file, target.chopped(ZipSuffix.size()))
                              : CopyFile(result, file, target, false);
        if (done)
            ++files;
    }
    result.Lines << QStringLiteral("==> %1 files restored to %2").arg(files).arg(VisibleName(dest));
    return result;
}

} // namespace

TStandInCopy RunStandInCopy(const QString& JobFile, bool Restore)
{
    try {
        const auto job = TUnicodeIniFile::CreateForRead(JobFile, TFilePlace::Shared);
        // The parameter Restore hides the function of that name, hence the "::".
        return Restore ? ::Restore(*job) : Backup(*job);
    } catch (const EQvError& Error) {
        // An EQvError from reading the job or from the run itself gives a fresh result with code
        // 6; lines gathered before it are not included.
        TStandInCopy result;
        Refuse(result, Error.Message());
        return result;
    }
}
