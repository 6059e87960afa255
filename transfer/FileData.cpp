#include "transfer/FileData.h"

#include "transfer/XlFileUtils.h"

#include "foundation/FileUtils.h"
#include "platform/WinErrors.h"

bool ReadFileData(const QString& Path, TFileData& Data)
{
    Data.Reset();
    Data.FileName = Path.mid(Path.lastIndexOf(u'/') + 1);
    TWin32FileAttributeData data;
    if (GetFileAttributeData(Path, data, true) != WinError::Success)
        return false;
    Data.TimeStamps.Valid = true;
    Data.TimeStamps.CreationTime = data.CreationTime;
    Data.TimeStamps.LastAccessTime = data.LastAccessTime;
    Data.TimeStamps.LastWriteTime = data.LastWriteTime;
    Data.FileSize = static_cast<int64_t>(data.FileSize);
    Data.FileAttr = data.FileAttributes;
    return true;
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
