#include "transfer/FileData.h"

#include "transfer/XlFileUtils.h"

void TFileTimestamps::SetTimeStamps(const QDateTime& CTime, const QDateTime& MTime)
{
    Valid = true;
    LocalDateTimeToFileTime(CreationTime, CTime);
    LocalDateTimeToFileTime(LastWriteTime, MTime);
    LastAccessTime = LastWriteTime;
}
