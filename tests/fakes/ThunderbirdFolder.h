#pragma once

// A Thunderbird folder for the tests of QvMail's restore and move: "profiles.ini" with the profiles "default"
// (section Profile0) and "work mail" (section Profile2, the installation's default, also in "installs.ini")
// and a Profile1 whose folder is missing, each present profile with a few files. Header-only.

#include "qvmail/BackupRun.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

class TThunderbirdFolder
{
public:
    TThunderbirdFolder()
    {
        TbDir = Root.filePath(QStringLiteral("tb"));
        WriteBytes(TbDir + QStringLiteral("/profiles.ini"), ProfilesIni);
        WriteBytes(TbDir + QStringLiteral("/installs.ini"), InstallsIni);
        for (const char* profile : {"abc.default", "xyz.work"}) {
            const QString dir = TbDir + u'/' + QString::fromLatin1(profile);
            WriteBytes(dir + QStringLiteral("/prefs.js"), QByteArray("user_pref(\"x\", 1);\n"));
            WriteBytes(dir + QStringLiteral("/Mail/Local Folders/Inbox"), MixedBytes(100000));
            WriteBytes(dir + QStringLiteral("/Mail/Local Folders/Trash"), QByteArray());
        }
        WorkDir = TbDir + QStringLiteral("/xyz.work");
    }

    // A run on the "work mail" profile, its job folder, its backup folder and the fake main program.
    void FillRun(QvMail::TBackupRun& Run) const
    {
        Run.TbDir = TbDir;
        Run.ProfFound = FindProfiles(TbDir, Run.Profiles, Run.TbEnc);
        Run.MailProfile = QStringLiteral("work mail");
        Run.QvPath = FakeMainProgramPath();
        Run.JobDir = Root.filePath(QStringLiteral("jobs")) + u'/';
        QDir().mkpath(Run.JobDir);
        Run.RealDir = Root.filePath(QStringLiteral("backup"));
        Run.Job.ProfileDir = WorkDir;
        Run.Job.DriveId = QStringLiteral("Drv?");
    }

    // The bytes of Thunderbird's two files, to check that they did not change.
    QByteArray Files() const
    {
        return ReadBytes(TbDir + QStringLiteral("/profiles.ini")) + "|" +
               ReadBytes(TbDir + QStringLiteral("/installs.ini"));
    }

    QString Path(const QString& Relative) const { return Root.filePath(Relative); }

    inline static const QByteArray ProfilesIni = "[General]\nStartWithLastProfile=1\n\n"
                                                 "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n\n"
                                                 "[Profile1]\nName=gone\nIsRelative=1\nPath=gone.old\n\n"
                                                 "[Profile2]\nName=work mail\nIsRelative=1\nPath=xyz.work\n"
                                                 "Default=1\n\n"
                                                 "[InstallF0E1]\nDefault=xyz.work\nLocked=1\n";
    inline static const QByteArray InstallsIni = "[F0E1]\nDefault=xyz.work\nLocked=1\n\n[AB12]\nDefault=abc.default\n";

    QTemporaryDir Root;
    QString TbDir;
    QString WorkDir; // the folder of "work mail"
};
