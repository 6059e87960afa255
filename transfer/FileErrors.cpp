/*
 * Turns numeric result codes into translated lines for logs and messages. CopyErrorText takes a
 * code apart by bit fields: class prefix, table text and operation name each come from their own
 * bits and are then joined with the file name and detail. System codes take a separate path
 * through SystemErrorText, which FolderErrorText falls back on for folder failures it has no
 * wording of its own for.
 */
#include "transfer/FileErrors.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/WinErrors.h"

namespace {

struct TCopyErrorText
{
    uint32_t Number;
    const char* Text;
};

// Keyed by the low byte of a code, so CopyError::Create, 257 or 0x101, finds entry 1. The texts
// are stored untranslated and pass through Tr when looked up. A number missing here ends as an
// unknown code.
const TCopyErrorText CopyErrorTexts[] = {
    {1, QV_TR_NOOP("Could not create file")},
    {2, QV_TR_NOOP("Could not open file")},
    {4, QV_TR_NOOP("Could not read from file")},
    {5, QV_TR_NOOP("Could not write to file")},
    {6, QV_TR_NOOP("Attributes could not be set")},
    {7, QV_TR_NOOP("Low disk space")},
    {8, QV_TR_NOOP("Illegal file header")},
    {10, QV_TR_NOOP("Encryption failed")},
    {12, QV_TR_NOOP("Verification failed")},
    {14, QV_TR_NOOP("File not found")},
    {15, QV_TR_NOOP("Timestamp could not be set")},
    {16, QV_TR_NOOP("Error copying document summary")},
    {19, QV_TR_NOOP("Permissions could not be copied")},
    {22, QV_TR_NOOP("Could not open destination file for verification")},
    {35, QV_TR_NOOP("Could not rename temporary file")},
    {37, QV_TR_NOOP("Error copying alternate data streams")},
    {40, QV_TR_NOOP("Skipped: the source is a symbolic link")},
    {41, QV_TR_NOOP("Skipped: the source is not a regular file")},
    {42, QV_TR_NOOP("Skipped: the name is that of a temporary file of the copies")},
    {128, QV_TR_NOOP("Terminated by user")},
};

QString ClassPrefix(uint32_t Code)
{
    // The shift binds tighter than the mask, so this reads bits 8-11: 518 is 0x206 and gives 2, a
    // warning. UserBreak, 128, has no class bits and gets no prefix.
    switch (Code >> 8 & 0xF) {
    case 1:
        return Tr("Error - ");
    case 2:
        return Tr("Warning - ");
    default:
        return QString();
    }
}

QString OperationName(uint32_t Code)
{
    // The four bits are compared as one value, not tested singly, because OpEncrypt (0x5000)
    // contains the bits of both OpCopy and OpZip.
    switch (Code & 0xF000) {
    case CopyError::OpCopy:
        return Tr("Copy");
    case CopyError::OpGzip:
        return Tr("gzip");
    case CopyError::OpZip:
        return Tr("Zip");
    case CopyError::OpEncrypt:
        return Tr("Encrypt");
    default:
        return QString();
    }
}

QString NumberText(uint32_t Code)
{
    const uint32_t number = Code & 0xFF;
    if (number == 0)
        return ErrorText(0);
    for (const TCopyErrorText& entry : CopyErrorTexts) {
        if (entry.Number == number)
            return Tr(entry.Text);
    }
    // The whole code is printed, not just the low byte, so class and operation can still be read
    // from it.
    return SafeFormat(Tr("Unknown error code ($%.8x)"), Code);
}

} // namespace

QString CopyErrorText(uint32_t Code, const QString& FileName, const QString& Detail)
{
    const QString text = ClassPrefix(Code) + NumberText(Code);
    const QString operation = OperationName(Code);
    // Without a file name Detail is dropped, since it is only shown behind the name.
    if (FileName.isEmpty())
        return operation.isEmpty() ? text : text + QStringLiteral(" (-> ") + operation + u')';
    // text becomes part of the format string here, so neither a table text nor its translation may
    // contain a percent sign.
    if (!operation.isEmpty() && !Detail.isEmpty())
        return SafeFormat(text + QStringLiteral(": \"%s\" (%s) (-> %s)"), FileName, Detail, operation);
    if (!operation.isEmpty())
        return SafeFormat(text + QStringLiteral(": \"%s\" (-> %s)"), FileName, operation);
    if (!Detail.isEmpty())
        return SafeFormat(text + QStringLiteral(": \"%s\" (%s)"), FileName, Detail);
    return SafeFormat(text + QStringLiteral(": \"%s\""), FileName);
}

QString SystemErrorText(int32_t Code)
{
    return SafeFormat(Tr("System error: %s"), SystemErrorMsg(Code));
}

QString FolderErrorText(int Code, const QString& Folder)
{
    switch (Code) {
    case WinError::StoppedOnSymlink:
        return SafeFormat(Tr("\"%s\" is a symbolic link: nothing is written through it"), Folder);
    case WinError::SharingViolation:
        return SafeFormat(Tr("\"%s\" was replaced while the file was copied: the copy is not named there"), Folder);
    default:
        // SystemErrorText expects a result code, so the Win32 code is converted first.
        return Folder + QStringLiteral(": ") + SystemErrorText(HResult::FromWin32(Code));
    }
}
