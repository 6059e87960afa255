/*
 * Reduces a path and the attributes the system reports for it to a TFileData, with SetFileData as
 * the shared step for callers that already hold the attributes.
 */
#include "transfer/FileData.h"

#include "transfer/XlFileUtils.h"

#include "foundation/FileUtils.h"
#include "platform/WinErrors.h"

bool ReadFileData(const QString& Path, TFileData& Data)
{
    // Clearing first means a failed lookup leaves nothing of an earlier file behind, only the name
    // set next.
    Data.Reset();
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole string; a path ending in a
    // slash gives an empty name.
    Data.FileName = Path.mid(Path.lastIndexOf(u'/') + 1);
    TWin32FileAttributeData data;
    if (GetFileAttributeData(Path, data, true) != WinError::Success)
        return false;
    SetFileData(Path, data, Data);
    return true;
}

void SetFileData(const QString& Path, const TWin32FileAttributeData& Attributes, TFileData& Data)
{
    Data.FileName = Path.mid(Path.lastIndexOf(u'/') + 1);
    Data.TimeStamps.Valid = true;
    Data.TimeStamps.CreationTime = Attributes.CreationTime;
    Data.TimeStamps.LastAccessTime = Attributes.LastAccessTime;
    Data.TimeStamps.LastWriteTime = Attributes.LastWriteTime;
    Data.FileSize = static_cast<int64_t>(Attributes.FileSize);
    Data.FileAttr = Attributes.FileAttributes;
}

QDateTime FileDataCreationTime(const TFileData& Data)
{
    return FileTimeToLocalDateTimeDef(Data.TimeStamps.CreationTime);
}

int32_t ReadFileSummary(const QString&, TFileSummary& Summary)
{
    Summary.clear();
    return HResult::Ok;
}

int32_t WriteFileSummary(const QString&, const TFileSummary&)
{
    return HResult::Ok;
}
