#pragma once

// The description of one file to be copied, and its document properties. The copy routine fills a TFileData
// for a file on disk from the open file (SetFileData); the portable-device layer fills one for a device object and
// hands its open stream over in StreamData. Timestamps go back onto the copy through SetFileTimestamps
// (transfer/XlFileUtils.h).
//
// Document property sets (title, author, ... kept beside a file's data) do not exist on these file systems:
// ReadFileSummary finds none and WriteFileSummary has none to write; both succeed, so a copy asked to keep
// them completes without a warning.

#include "platform/FileAttributes.h"
#include "transfer/XlFileUtils.h"

#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <cstdint>
#include <memory>

// An open source stream (a device object's data) and the transfer size it prefers.
struct TFileStreamData
{
    std::shared_ptr<QIODevice> FileStream;
    uint32_t BufferSize = 0;

    void Reset() { *this = TFileStreamData(); }
};

struct TFileData
{
    QString FileName; // without folder
    QString FullPath; // the complete path or object path
    TFileStreamData StreamData;
    int64_t FileSize = 0;
    uint32_t FileAttr = FileAttribute::Archive;
    TFileTimestamps TimeStamps;

    // Names empty, size 0, attributes "archive", no stream, times unknown.
    void Reset() { *this = TFileData(); }
};

// Resets Data and sets its FileName to the last part of Path (FullPath stays empty); when Path (a file or a
// folder, a link followed) is found, fills the times, the size and the attributes and returns true.
bool ReadFileData(const QString& Path, TFileData& Data);
// Sets FileName of Data to the last part of Path and times, size and attributes to those of Attributes; the
// rest stays.
void SetFileData(const QString& Path, const TWin32FileAttributeData& Attributes, TFileData& Data);

// The creation time of Data as a local date-time; 1 January 1980 when it cannot be converted.
QDateTime FileDataCreationTime(const TFileData& Data);

struct TFileProperty
{
    uint32_t PropId = 0;
    QVariant PropVariant;
};
using TFilePropertyArray = QList<TFileProperty>;

struct TFilePropertySet
{
    QUuid FormatId;
    TFilePropertyArray PropArray;
};
using TFileSummary = QList<TFilePropertySet>;

// Clears Summary; there are no property sets to read. Returns 0 (a result code of HResult).
int32_t ReadFileSummary(const QString& FileName, TFileSummary& Summary);
// Leaves the file alone. Returns 0.
int32_t WriteFileSummary(const QString& FileName, const TFileSummary& Summary);
