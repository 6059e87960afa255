#pragma once

// What the text viewer does with a file before it shows it, without widgets: reading and decoding its bytes in
// a code page, where the caret goes, and the open dialog's filter.

#include <QByteArray>
#include <QString>

// The code page that stands for the system's one: UTF-8 (8-bit text that is not UTF-8 reads as Windows-1252).
constexpr int SystemAnsiCodePage = 65001;
// The largest file the viewer loads. The memo holds the text twice over in UTF-16 plus its layout, so a larger
// log would exhaust the memory instead of being shown.
constexpr qint64 MaxViewerFileSize = 256LL * 1024 * 1024;

enum class TTextLoad {
    Loaded,      // Text holds the file
    BadCodePage, // the code page could not decode it: Text holds it decoded as the system's code page
    Failed       // not loaded: missing, unreadable or too large
};

// Decodes the bytes of a file for the viewer. CodePage > 0: that code page, after skipping its byte-order mark;
// 0: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides, else the system's code page. NUL characters are
// removed: from the bytes of an 8-bit text (so UTF-16 without a mark reads as its ASCII letters) and from the
// decoded text of UTF-16. Returns false, with Text decoded as the system's code page, when CodePage cannot
// decode the bytes.
bool DecodeViewerText(const QByteArray& Bytes, int CodePage, QString& Text);
// Reads and decodes FileName (see above).
TTextLoad LoadViewerText(const QString& FileName, int CodePage, QString& Text);

// Whether the viewer goes to line LPos (1-based) of a text of LineCount lines after loading; else to the end.
bool GoesToLine(int LPos, int LineCount);

// The open dialog's filter "Text|*.txt;*.log|All|*.*" in the form of the file dialog: "Text (*.txt *.log);;All
// (*.*)". An empty filter gives an empty one.
QString FileDialogFilter(const QString& Filter);
