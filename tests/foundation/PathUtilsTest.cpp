/*
 * Checks the path helpers with tables of inputs and expected results, which loops feed to the
 * helper under test; each loop streams its row's input, so a failure names the row. The row types
 * at the top serve tables of the same shape, and tests that need other columns declare their own.
 * Helpers that look at the disk, the current folder or the mounts run against a temporary folder,
 * with a fake mount table for the last. The current folder belongs to the whole process, so the
 * test that moves it has to put it back.
 */
#include "foundation/PathUtils.h"
#include "tests/fakes/FakeMountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The meaning of a and b changes with the table: name and new extension for ChangeExtension,
// folder and path for the joining and relative path tests.
struct Case2
{
    const char* a;
    const char* b;
    const char* expected;
};

struct Pair
{
    const char* in;
    const char* out;
};

// The order of a and b matters for IsSubPath: a is the folder, b the path that may lie in it.
struct BoolCase
{
    const char* a;
    const char* b;
    bool expected;
};

} // namespace

TEST(PathUtils, ExtensionsOnlyInTheLastComponent)
{
    struct Case
    {
        const char* name;
        const char* ext;
        const char* withoutExt;
    };
    // A dot in a folder name, as in "/dir.v2/readme", starts no extension. A final dot gives an
    // empty extension yet is removed with it, and ".profile" is all extension, which leaves an
    // empty name.
    const Case cases[] = {
        {"/dir.v2/readme", "", "/dir.v2/readme"},
        {"/dir/a.txt", "txt", "/dir/a"},
        {"a.b.c", "c", "a.b"},
        {"a.", "", "a"},
        {".profile", "profile", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetExtension(c.name), c.ext) << c.name;
        EXPECT_EQ(DelExtension(c.name), c.withoutExt) << c.name;
    }
}

TEST(PathUtils, ChangeExtension)
{
    // The new extension may come with or without its dot, and an empty one removes the old. Only
    // the last extension changes, and an empty name stays empty instead of becoming ".log".
    const Case2 cases[] = {
        {"a.txt", ".log", "a.log"},      {"a.txt", "log", "a.log"},        {"a.txt", "", "a"}, {"", "log", ""},
        {"/d.v/a", "log", "/d.v/a.log"}, {"a.tar.gz", "zip", "a.tar.zip"},
    };
    for (const Case2& c : cases)
        EXPECT_EQ(ChangeExtension(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(PathUtils, AddExtensionByMode)
{
    struct Case
    {
        const char* name;
        const char* ext;
        int mode;
        const char* expected;
    };
    // Mode 0 adds the extension unless the name already has it in any case, mode 1 replaces the
    // old one, and mode 2 appends even a second time. "a." in mode 2 gives "a.txt", without a
    // doubled dot.
    const Case cases[] = {
        {"a.TXT", "txt", 0, "a.TXT"},
        {"a.txt", ".txt", 0, "a.txt"},
        {"a.log", "txt", 0, "a.log.txt"},
        {"a", ".txt", 0, "a.txt"},
        {"a.", "txt", 2, "a.txt"},
        {"a.txt", "txt", 2, "a.txt.txt"},
        {"a.log", ".txt", 1, "a.txt"},
        {"", "txt", 0, ""},
        {"a", "", 2, "a"},
        {"/d.txt/a", "txt", 0, "/d.txt/a.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddExtension(c.name, c.ext, c.mode), c.expected) << c.name << " " << c.ext << " " << c.mode;
}

TEST(PathUtils, TextBeforeTheExtension)
{
    EXPECT_EQ(InsertBeforeExtension("report.txt", "-1"), "report-1.txt");
    EXPECT_EQ(InsertBeforeExtension("report", "-1"), "report-1");
    EXPECT_EQ(InsertBeforeExtension("/logs/x.bak.txt", "-2"), "/logs/x.bak-2.txt");
    EXPECT_EQ(InsertBeforeExtension("/logs.d/report", "-1"), "/logs.d/report-1");
    // The old extension is dropped, not moved: ".log" disappears, and the third argument alone
    // decides what follows "_old".
    EXPECT_EQ(AppendToBaseName("a.log", "_old", "txt"), "a_old.txt");
    EXPECT_EQ(AppendToBaseName("a.log", "_old", ".txt"), "a_old.txt");
    EXPECT_EQ(AppendToBaseName("a.log", "_old", ""), "a_old");
}

TEST(PathUtils, JoiningPaths)
{
    // An empty path gets no delimiter, since "/" would turn "here" into the root.
    EXPECT_EQ(AddPathDelimiter(""), "");
    EXPECT_EQ(AddPathDelimiter("/a"), "/a/");
    EXPECT_EQ(AddPathDelimiter("/a/"), "/a/");
    const Case2 addPath[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"", "b", "b"}, {"/a", "", "/a"}};
    for (const Case2& c : addPath)
        EXPECT_EQ(AddPath(c.a, c.b), c.expected) << c.a << " " << c.b;
    // A path that is already absolute discards the base. A colon inside a name, as in "a:b", does
    // not make it a volume.
    const Case2 makeAbsolute[] = {{"/base", "x/y", "/base/x/y"},
                                  {"/base/", "x", "/base/x"},
                                  {"/base", "/x", "/x"},
                                  {"/base", ":USB:/x", ":USB:/x"},
                                  {"/base", "a:b", "/base/a:b"}};
    for (const Case2& c : makeAbsolute)
        EXPECT_EQ(MakeAbsolutePath(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(PathUtils, MakeFileName)
{
    struct Case
    {
        const char* dir;
        const char* name;
        const char* defExt;
        const char* expected;
    };
    // The default extension is added only where the last component has no dot: "x." stays as it
    // is, while "sub.d/job" gets ".buj" because its dot belongs to the folder.
    const Case cases[] = {
        {"/dir", "x", ".cfg", "/dir/x.cfg"},
        {"/dir", "/y.ini", "cfg", "/y.ini"},
        {"/dir/", "x.ini", "cfg", "/dir/x.ini"},
        {"/dir", "x.", "cfg", "/dir/x."},
        {"/dir", "x", "", "/dir/x"},
        {"", "x", "ini", "x.ini"},
        {"/base", "sub.d/job", "buj", "/base/sub.d/job.buj"},
        {"/base", ":USB:/jobs/job", "buj", ":USB:/jobs/job.buj"},
        {"/base", "a:b", "ini", "/base/a:b.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeFileName(c.dir, c.name, c.defExt), c.expected) << c.dir << " " << c.name;
}

TEST(PathUtils, AbsolutePathsStartAtTheRootOrAVolume)
{
    struct Case
    {
        const char* path;
        bool expected;
    };
    // A volume is a non-empty name between two colons, closed before any slash. So "::x", ":x" and
    // ":a/b:c" are relative, and so is a drive letter.
    const Case cases[] = {
        {"/a", true},      {"/", true},     {"", false},    {"a/b", false},    {"dir:name", false}, {"C:/x", false},
        {":USB:/x", true}, {":USB:", true}, {"::x", false}, {":a/b:c", false}, {":x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsolutePath(c.path), c.expected) << c.path;
}

TEST(PathUtils, PathComparisonsRespectCase)
{
    // A match must end at a folder boundary, or "/Database" would count as lying in "/Data". A
    // folder is also a sub path of itself, with or without the final delimiter.
    const BoolCase subPath[] = {
        {"/Data", "/Data/x", true}, {"/Data", "/data/x", false}, {"/Data", "/Database", false},
        {"/Data/", "/Data", true},  {"", "/x", false},           {"/", "/x", true},
    };
    for (const BoolCase& c : subPath)
        EXPECT_EQ(IsSubPath(c.a, c.b), c.expected) << c.a << " " << c.b;
    const BoolCase samePath[] = {{"/a/", "/a", true}, {"/A", "/a", false}, {"", "", false}, {"/a", "/ab", false}};
    for (const BoolCase& c : samePath)
        EXPECT_EQ(SamePath(c.a, c.b), c.expected) << c.a << " " << c.b;
    // A path outside the base comes back whole, also when only the case differs; the base itself
    // gives an empty text.
    const Case2 relative[] = {
        {"/a", "/a/b/c", "b/c"}, {"/a/", "/a", ""}, {"/a", "/b/c", "/b/c"}, {"/A", "/a/b", "/a/b"}, {"", "x", "x"},
    };
    for (const Case2& c : relative)
        EXPECT_EQ(MakeRelativePath(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(PathUtils, GetParentDirStopsAtTheRoot)
{
    // The root and a lone relative name return themselves, so a loop that climbs must stop once
    // the result no longer changes.
    const Pair cases[] = {
        {"/a/b/", "/a"}, {"/a/b", "/a"}, {"/a", "/"}, {"/a/", "/"}, {"/", "/"}, {"a/b", "a"}, {"a", "a"}, {"", ""},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(GetParentDir(c.in), c.out) << c.in;
}

TEST(PathUtils, GetExistingDirFindsTheNearestFolder)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    QFile file(base + "/file.txt");
    // Opening for writing creates the file, which the rows below need as an existing path that is
    // no folder.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The table expects the search to climb past these names to "/", so the test is void on a
    // machine that has them.
    ASSERT_FALSE(QFileInfo::exists("/gone"));
    ASSERT_FALSE(QFileInfo::exists("/server"));

    // "-" is the fallback handed in as second argument. It comes back for relative, empty and
    // volume paths and for a path with two leading slashes, which does not climb to "/".
    const Pair cases[] = {
        {"/gone/deeper", "/"}, {"/gone", "/"},        {"/", "/"}, {"//server/share/x", "-"}, {":USB:/gone", "-"},
        {":USB:", "-"},        {"relative/dir", "-"}, {"", "-"},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(GetExistingDir(c.in, "-"), c.out) << c.in;
    // An existing folder is returned as written, final delimiter included; a folder reached by
    // climbing has none.
    EXPECT_EQ(GetExistingDir(base, "-"), base);
    EXPECT_EQ(GetExistingDir(base + "/", "-"), base + "/");
    EXPECT_EQ(GetExistingDir(base + "/gone/deeper/", "-"), base);
    EXPECT_EQ(GetExistingDir(base + "/file.txt", "-"), base);
    EXPECT_EQ(GetExistingDir(base + "/file.txt/below", "-"), base);
}

TEST(PathUtils, ExpandFilePathResolvesAgainstTheCurrentFolder)
{
    QTemporaryDir dir;
    // The system reports the current folder with links resolved, so the expected paths must start
    // from the resolved name too.
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base));
    EXPECT_EQ(ExpandFilePath("a/../b"), base + "/b");
    EXPECT_EQ(ExpandFilePath("sub/"), base + "/sub/");
    EXPECT_EQ(ExpandFilePath("."), base);
    // Absolute paths are returned untouched, even with ".." in them; only relative ones are
    // cleaned up.
    EXPECT_EQ(ExpandFilePath("/x/../y"), "/x/../y");
    EXPECT_EQ(ExpandFilePath(":USB:/x"), ":USB:/x");
    EXPECT_EQ(ExpandFilePath(""), "");
    // Must run before dir is destroyed, or the process would be left in a deleted folder. The
    // checks above are EXPECTs, so a failure still gets here.
    QDir::setCurrent(old);
}

TEST(PathUtils, RemoveDriveLeavesThePathBelowTheMountPoint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/disk/in"));
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    // The table lacks the root folder, as in a chroot: the root file system holds what no other mount holds.
    TFakeMountTable mounts;
    // The mount is listed under its resolved name while the rows use dir.path(), which may run
    // through a link. "/other" lies outside this mount, so only its leading slash goes.
    mounts.Add(base + "/disk", "vfat", "USB");

    struct Case
    {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"/gone/deeper", "gone/deeper"},
        {"/", ""},
        {"relative/x", "relative/x"},
        {":USB:/x", ":USB:/x"},
        // The existing part is resolved as the mount table lists it; the rest follows as written.
        {dir.path() + "/disk/in/new/file.txt", "in/new/file.txt"},
        {dir.path() + "/disk/in/", "in/"},
        {dir.path() + "/disk", ""},
        {dir.path() + "/other/file.txt", base.mid(1) + "/other/file.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoveDrive(c.path), c.expected) << qPrintable(c.path);
}

TEST(PathUtils, ShortenPathReplacesFoldersByDots)
{
    struct Case
    {
        const char* path;
        int maxLen;
        const char* expected;
    };
    // Leading folders are kept as long as they fit: "/mnt/data/...file.txt" has 10 + 3 + 8 = 21
    // characters, so a limit of 20 falls back to "/mnt/...file.txt" with 16. If even "/..." and
    // the name are too long, the dots and the end of the text fill the limit: 3 + 7 = 10.
    const Case cases[] = {
        {"/mnt/data/archive/2020/file.txt", 20, "/mnt/...file.txt"},
        {"/mnt/data/archive/2020/file.txt", 21, "/mnt/data/...file.txt"},
        {"/mnt/data/archive/2020/file.txt", 31, "/mnt/data/archive/2020/file.txt"},
        {"/mnt/data/archive/2020/file.txt", 3, "/mnt/data/archive/2020/file.txt"},
        {"/mnt/data/archive/2020/file.txt", 12, "/...file.txt"},
        {"/mnt/data/archive/2020/file.txt", 10, "...ile.txt"},
        {"/mnt/data/archive/2020/", 15, "/mnt/...2020/"},
        {"abcdefghijklmnopqrstuvwxyz0123", 10, "...xyz0123"},
        {"/abcdefghijklmnopqrstuvwxyz", 10, "...tuvwxyz"},
    };
    for (const Case& c : cases) {
        const QString result = ShortenPath(c.path, c.maxLen);
        EXPECT_EQ(result, c.expected) << c.path << " " << c.maxLen;
        // A limit of 3 has room for the dots alone, and the path then comes back whole, longer
        // than the limit.
        if (c.maxLen > 3) {
            EXPECT_LE(result.size(), c.maxLen) << c.path;
        }
    }
}

TEST(PathUtils, FileNameCharacters)
{
    // An empty name passes, so callers that need a name must test for that themselves.
    EXPECT_TRUE(IsValidFileName(""));
    EXPECT_TRUE(IsValidFileName(u"Grüße € 日本 (1) [a] {b} #%&'+,;=@^`~"_qs));
    // Each character is tried alone and replaced one for one; the message prints its code because
    // control characters would not show.
    for (const QChar c : u"\"*/:<>?\\|\x01\x1F\t"_qs) {
        EXPECT_FALSE(IsValidFileName(QString("a") + c)) << int(c.unicode());
        EXPECT_EQ(MakeValidFileName(QString("a") + c + "b", '_'), "a_b") << int(c.unicode());
    }
    EXPECT_EQ(MakeValidFileName("a:b?c", '_'), "a_b_c");
    EXPECT_EQ(MakeValidFileName(u"日本/€"_qs, '-'), u"日本-€"_qs);
    // Names that stand for a folder itself or its parent are no file names; other names of dots are.
    const std::pair<const char*, const char*> dotNames[] = {
        {".", "_"}, {"..", "__"}, {"...", "..."}, {".hidden", ".hidden"}, {"..\\..", ".._.."}, {"", ""}};
    // In "..\.." the replaced backslash already makes an ordinary name, so its dots stay.
    for (const auto& [name, valid] : dotNames)
        EXPECT_EQ(MakeValidFileName(name, '_'), valid) << name;

    EXPECT_FALSE(IsNotDotDir("."));
    EXPECT_FALSE(IsNotDotDir(".."));
    EXPECT_TRUE(IsNotDotDir("..."));
    EXPECT_TRUE(IsNotDotDir(".hidden"));
    EXPECT_TRUE(IsNotDotDir(""));
    // The second argument is a set of first characters, not a prefix: "._" rejects names that
    // start with either one.
    EXPECT_FALSE(IsNotDotDirEx(".hidden", "._"));
    EXPECT_FALSE(IsNotDotDirEx("_tmp", "._"));
    EXPECT_TRUE(IsNotDotDirEx("tmp", "._"));
}
