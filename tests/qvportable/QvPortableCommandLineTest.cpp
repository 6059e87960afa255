#include "qvportable/QvPortableCommandLine.h"

#include <gtest/gtest.h>

using namespace QvPortable;

namespace {

struct TCommandLineCase
{
    QStringList Args;
    QString TaskName;
    bool Force;
    bool Close;
    bool Dark;
};

TEST(QvPortableCommandLine, ReadsTaskFileAndSwitches)
{
    const QString jobDir = QStringLiteral("/jobs/");
    const QList<TCommandLineCase> cases = {
        // An absolute path with blanks is a name although it begins with "/".
        {{"/home/user/My Tasks/Photos.pvj", "/force", "/close"}, "/home/user/My Tasks/Photos.pvj", true, true, false},
        // Relative names lie in the job folder and get the extension unless they have it in any case.
        {{"Photos"}, "/jobs/Photos.pvj", false, false, false},
        {{"sub/Photos.PVJ", "-f"}, "/jobs/sub/Photos.PVJ", true, false, false},
        {{"Photos.txt"}, "/jobs/Photos.txt.pvj", false, false, false},
        // A later name replaces an earlier one.
        {{"first", "second"}, "/jobs/second.pvj", false, false, false},
        // Leading parts in the order dark, close, force: a lone "/" is /dark, "/c" is /close.
        {{"/"}, "", false, false, true},
        {{"-C", "/F"}, "", true, true, false},
        {{"/d"}, "", false, false, true},
        // The start-up's options and unknown options change nothing; "/x" matches no keyword and is a name.
        {{"/lang:de", "-portable", "-x"}, "", false, false, false},
        {{"/x"}, "/x.pvj", false, false, false},
    };
    for (const TCommandLineCase& c : cases) {
        const TQvPortableOptions options = ReadQvPortableCommandLine(c.Args, jobDir);
        const std::string args = c.Args.join(' ').toStdString();
        EXPECT_EQ(options.TaskName.toStdString(), c.TaskName.toStdString()) << args;
        EXPECT_EQ(options.ForceTask, c.Force) << args;
        EXPECT_EQ(options.CloseProg, c.Close) << args;
        EXPECT_EQ(options.UseDarkMode, c.Dark) << args;
    }
}

} // namespace
