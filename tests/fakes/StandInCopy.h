#pragma once

// The copies that the stand-in main program (fake_quorvane with QV_FAKE_COPY set, as in the demo home) makes of a
// job, so that a backup made in the demo can be found and restored there as the main program's can:
// - a backup job ([Global] and its enabled [DirNNN] folders) copies every regular file below each folder to the
//   place the main program gives it: the destination, the drive's folder (DriveToFolderName with the job's
//   DriveId, none with DestMode 1), then the file's path without its drive. With Compress each copy is a one-entry
//   zip file "<name>.zip", as the main program writes it. Filters are not applied.
// - a restore job ([Restore], started with /restore) copies every file below Source into DestDir, unpacking
//   "<name>.zip" into "<name>" when UnCompress is 3.
// What the stand-in cannot do it refuses rather than pretend: an encrypted backup, a restore that is to clear its
// destination first. Both give 6 (invalid task configuration).

#include <QString>
#include <QStringList>

struct TStandInCopy
{
    int ExitCode = 0;  // 0, 4 when a file could not be copied, 6 for a job the stand-in refuses
    QStringList Lines; // the run's lines for the job's log: each copy or failure, then a summary
};

// Makes the copies of the job or restore job JobFile; Restore for a run with "/restore".
TStandInCopy RunStandInCopy(const QString& JobFile, bool Restore);
