#pragma once

// The description of one file to be copied. The copy threads fill a TFileData for a file on disk with
// ReadFileData; the portable-device layer fills one for a device object and hands its open stream over in
// StreamData. Timestamps go back onto the copy through SetFileTimestamps (transfer/XlFileUtils.h).

#include "platform/FileAttributes.h"

#include <QDateTime>

// The three times of a file as file times (UTC). Valid is false while the times are not known.
struct TFileTimestamps
{
    bool Valid = false;
    TFileTime CreationTime = 0;
    TFileTime LastAccessTime = 0;
    TFileTime LastWriteTime = 0;

    void Reset() { *this = TFileTimestamps(); }
    // CTime becomes the creation time, MTime the last-access and last-write time; both are local date-times.
    void SetTimeStamps(const QDateTime& CTime, const QDateTime& MTime);
};
