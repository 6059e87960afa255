#include "dialogs/ViewerText.h"

#include "foundation/WinUtils.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

QString WithoutNulBytesText(const QByteArray& Bytes)
{
    QByteArray bytes = Bytes;
    bytes.removeIf([](char c) { return c == '\0'; });
    return DecodeTextBytes(bytes);
}

} // namespace

bool DecodeViewerText(const QByteArray& Bytes, int CodePage, QString& Text)
{
    if (CodePage <= 0) {
        // UTF-16 is decoded first and loses its NUL characters afterwards: removing the zero bytes of its ASCII
        // letters before decoding would garble it.
        const bool le = Bytes.startsWith("\xFF\xFE");
        if (le || Bytes.startsWith("\xFE\xFF")) {
            auto decoder = QStringDecoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                                          QStringConverter::Flag::Stateless);
            Text = decoder.decode(Bytes.mid(2));
            Text.remove(QChar(0));
            return true;
        }
        Text = WithoutNulBytesText(Bytes);
        return true;
    }
    QByteArray bytes = Bytes;
    bytes.removeIf([](char c) { return c == '\0'; });
    if (CodePage == 65001 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (DecodeCodePage(bytes, static_cast<unsigned>(CodePage), Text))
        return true;
    Text = WithoutNulBytesText(Bytes);
    return false;
}

TTextLoad LoadViewerText(const QString& FileName, int CodePage, QString& Text)
{
    // A log that is being written can be shown: Linux does not lock files against other writers. Only a regular
    // file is read, so that a FIFO under a log's name cannot keep the viewer waiting for a writer.
    QByteArray bytes;
    if (ReadRegularFile(FileName, bytes, TFilePlace::Own, MaxViewerFileSize) != WinError::Success)
        return TTextLoad::Failed;
    return DecodeViewerText(bytes, CodePage, Text) ? TTextLoad::Loaded : TTextLoad::BadCodePage;
}

bool GoesToLine(int LPos, int LineCount)
{
    return LPos > 0 && LPos < LineCount;
}

QString FileDialogFilter(const QString& Filter)
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}
