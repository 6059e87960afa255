// Writes a QvStarter settings file with one group for the launch measurement (starter_vs_su.sh):
//   starter_settings_writer FILE GROUP TASKFILE [ACCOUNT PASSWORD]
// The group runs TASKFILE in sequence, as ACCOUNT with the fixed PASSWORD when given, else as the user.

#include "qvstarter/StarterSettings.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s FILE GROUP TASKFILE [ACCOUNT PASSWORD]\n", argv[0]);
        return 2;
    }
    TStarterSettings settings;
    settings.IniName = QString::fromLocal8Bit(argv[1]);
    TTaskProperties group(QString::fromLocal8Bit(argv[2]));
    group.AddTask(QString::fromLocal8Bit(argv[3]), true);
    if (argc == 6) {
        group.User = QString::fromLocal8Bit(argv[4]);
        group.SetPassword(QString::fromLocal8Bit(argv[5]));
        group.PwdPrompt = false;
    }
    settings.Groups.append(group);
    QString error;
    if (!settings.Save(error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
