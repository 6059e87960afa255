/*
 * Adds to the in-memory ini file the rules for when its content may reach the disk. The two
 * factories fix whether an object may write; the one for writing also turns the load error into
 * FKeepFile, which protects a file that could not be read. Save() and the destructor both go
 * through WriteFile(), so that protection holds on either path. They differ in reporting: Save()
 * raises the error, the destructor logs it.
 */
#include "foundation/UnicodeIniFile.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/WinErrors.h"

#include <QFileInfo>
#include <limits>

namespace {

const QString UnicodeSection = QStringLiteral("Unicode");
const QString Utf16LEName = QStringLiteral("UTF-16LE");

QString WriteErrorText(const QString& FileName)
{
    return SafeFormat(Tr("Error writing to \"%s\""), QFileInfo(FileName).absoluteFilePath());
}

// WriteErrorText with the cause of the failure Code: a file that could not be read is not written over, and says
// so, since what was not read would be lost.
QString WriteErrorText(const QString& FileName, int Code, bool Unread)
{
    const QString cause = SystemErrorMsg(Code);
    return WriteErrorText(FileName) + QStringLiteral(". ") +
           (Unread ? SafeFormat(Tr("The file cannot be read: %s"), cause) : cause);
}

} // namespace

TUnicodeIniFile::TUnicodeIniFile(const QString& FileName, TFilePlace Place, bool ReadOnly)
    : TMemIniFile(FileName, Place), FReadOnly(ReadOnly)
{
}

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForRead(const QString& FileName, TFilePlace Place)
{
    return std::unique_ptr<TUnicodeIniFile>(new TUnicodeIniFile(FileName, Place, true));
}

std::unique_ptr<TUnicodeIniFile> TUnicodeIniFile::CreateForWrite(const QString& FileName, bool ClearEntries,
                                                                 TFilePlace Place)
{
    std::unique_ptr<TUnicodeIniFile> ini(new TUnicodeIniFile(FileName, Place, false));
    // A link in a shared folder holds nothing of ours: it is replaced like a missing file.
    const int loadError = ini->LoadError();
    // With ClearEntries the old content is to be dropped anyway, so a failed read doesn't matter
    // and FKeepFile stays false. Otherwise an access error sets it, while a missing file or folder
    // leaves nothing to protect.
    if (ClearEntries)
        ini->Clear();
    else
        ini->FKeepFile = loadError != WinError::Success && loadError != WinError::FileNotFound &&
                         loadError != WinError::PathNotFound && loadError != WinError::StoppedOnSymlink;
    // Comes after Clear(), which would drop the [Unicode] section again.
    MarkUtf16(*ini);
    return ini;
}

void TUnicodeIniFile::MarkUtf16(TMemIniFile& Ini)
{
    Ini.SetEncoding(TIniEncoding::Utf16LE);
    Ini.WriteString(UnicodeSection, QStringLiteral("Encoding"), Utf16LEName);
}

TUnicodeIniFile::~TUnicodeIniFile()
{
    // A failed Save() was reported to its caller; writing again would only log the same failure.
    if (FReadOnly || FSaveFailed || !Modified())
        return;
    // An exception that left a destructor would end the program, so whatever the writing or the
    // message building throws stops here.
    try {
        if (const int code = WriteFile(); code != WinError::Success)
            qCWarning(lcIni, "%s", qUtf8Printable(WriteErrorText(FileName(), code, FKeepFile)));
    } catch (...) {
        qCWarning(lcIni, "%s", qUtf8Printable(WriteErrorText(FileName())));
    }
}

int TUnicodeIniFile::WriteFile()
{
    // A kept file is not touched: its load error, which is never Success here, is returned as the
    // result of the write.
    return FKeepFile ? LoadError() : UpdateFile();
}

void TUnicodeIniFile::Save()
{
    if (FReadOnly)
        return;
    const int code = WriteFile();
    // Set before the throw, because the destructor may run while that exception unwinds the stack
    // and must already see it. A later successful Save() clears it, and the destructor then saves
    // new changes again.
    FSaveFailed = code != WinError::Success;
    if (FSaveFailed)
        throw EWriteError(WriteErrorText(FileName(), code, FKeepFile));
}

void TUnicodeIniFile::WriteProgramInfo(const QString& Ident, const QString& Value)
{
    WriteString(UnicodeSection, Ident, Value);
}

qint64 TUnicodeIniFile::ReadInt64(const QString& Section, const QString& Ident, qint64 Default) const
{
    const QString text = ReadString(Section, Ident, QString());
    QStringView digits(text);
    quint64 magnitude;
    if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X"))) {
        // The full unsigned range is allowed, as the digits give the bit pattern:
        // "0xFFFFFFFFFFFFFFFF" is -1. A bare "0x" doesn't get here and fails as a decimal number.
        if (!ParseIniDigits(digits.sliced(2), 16, std::numeric_limits<quint64>::max(), magnitude))
            return Default;
        return static_cast<qint64>(magnitude);
    }
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        digits = digits.sliced(1);
    // The negative range reaches one further: 9223372036854775807 is the largest positive
    // magnitude, 9223372036854775808 is accepted only after a minus sign.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (!ParseIniDigits(digits, 10, limit, magnitude))
        return Default;
    // Negated while still unsigned, where wrapping is defined; the magnitude of the lowest number
    // has no positive qint64 to negate. For "-5", 0 - 5 wraps to 2^64 - 5, which converts to -5.
    return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

void TUnicodeIniFile::WriteInt64(const QString& Section, const QString& Ident, qint64 Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TUnicodeIniFile::EraseSectionValues(const QString& Section)
{
    TIniSection* section = FindSection(Section);
    if (!section || section->Keys.isEmpty())
        return;
    // The list and its index must be emptied together, or lookups would refer to removed keys. As
    // this bypasses WriteString, the change has to be flagged by hand, or the destructor would
    // skip the write.
    section->Keys.clear();
    section->KeyIndex.clear();
    SetModified();
}

bool TUnicodeIniFile::ReadIniBool(const QString& FileName, const QString& Section, const QString& Ident, bool Default)
{
    return TMemIniFile(FileName).ReadBool(Section, Ident, Default);
}
