/*
 * Pins the message texts for copy errors and for system errors. A copy code packs an operation, a
 * class and a text number into one integer; CopyErrorText splits it into a prefix, a text and an
 * operation suffix, and puts a file name and detail between them when given. System errors take
 * another path: an errno value goes through WinErrorFromErrno first, and SystemErrorText then
 * words the result.
 */
#include "transfer/FileErrors.h"

#include "platform/WinErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(FileErrorsTest, CodesGiveClassTextAndOperation)
{
    using namespace CopyError;
    struct Case
    {
        // The operation is combined with the error by a bitwise OR, so a code without an Op
        // constant gets no "(-> ...)" suffix.
        uint32_t code;
        const char* expected;
    };
    // For the unknown code, 299 is 0x12B; its 0x100 bit gives the "Error" prefix, and together
    // with OpCopy the whole code prints as $0000112B. The 0x7000 row shows that operation bits
    // without a name add no suffix, and its 0x300 class adds no prefix.
    const Case cases[] = {
        {OpZip | DiskFull, "Error - Low disk space (-> Zip)"},
        {OpCopy | UserBreak, "Terminated by user (-> Copy)"},
        {OpGzip | SetTime, "Warning - Timestamp could not be set (-> gzip)"},
        {RenameTemp, "Error - Could not rename temporary file"},
        {OpEncrypt | Encrypt, "Error - Encryption failed (-> Encrypt)"},
        {OpGzip | ReadHeader, "Could not read from file (-> gzip)"},
        {OpZip | IllegalHeader, "Illegal file header (-> Zip)"},
        {OpCopy | SourceLink, "Skipped: the source is a symbolic link (-> Copy)"},
        {OpGzip | NotRegular, "Skipped: the source is not a regular file (-> gzip)"},
        {OpCopy | TempName, "Skipped: the name is that of a temporary file of the copies (-> Copy)"},
        // The class bits count also for a text number without a text.
        {OpCopy | 299, "Error - Unknown error code ($0000112B) (-> Copy)"},
        {0x7000 | 0x300 | 14, "File not found"},
        {0, "Success"},
    };
    // The texts are compared whole, so punctuation and the order of prefix, text and suffix count
    // too.
    for (const Case& c : cases)
        EXPECT_EQ(CopyErrorText(c.code), c.expected) << c.code;

    // Every code the toolkit produces has its own text.
    for (const int code : {ReadHeader, WriteZip, IllegalHeader, UserBreak,  Create,     Open,       Read,       Write,
                           ResetAttr,  DiskFull, Encrypt,       Verify,     NotFound,   OpenVerify, RenameTemp, SetAttr,
                           SetTime,    Summary,  Permissions,   AltStreams, SourceLink, NotRegular, TempName})
        EXPECT_FALSE(CopyErrorText(static_cast<uint32_t>(code)).contains("Unknown")) << code;
}

TEST(FileErrorsTest, FileNameAndDetailJoinTheText)
{
    using namespace CopyError;
    // Names are values, never templates: a "%s" or a quote in them stays as it is.
    const QString name = "a \"%s\" name\nwith a line break";
    // The order is fixed: text, quoted name after a colon, detail in parentheses, operation last.
    // Leaving out the detail or the operation removes its parentheses as well.
    EXPECT_EQ(CopyErrorText(OpCopy | Open, name, "busy"),
              "Error - Could not open file: \"" + name + "\" (busy) (-> Copy)");
    EXPECT_EQ(CopyErrorText(OpCopy | Open, name), "Error - Could not open file: \"" + name + "\" (-> Copy)");
    EXPECT_EQ(CopyErrorText(Open, name, "busy"), "Error - Could not open file: \"" + name + "\" (busy)");
    EXPECT_EQ(CopyErrorText(Open, name), "Error - Could not open file: \"" + name + "\"");
    // A detail is shown only together with a name; with a null name it is dropped.
    EXPECT_EQ(CopyErrorText(OpCopy | Open, QString(), "unused"), "Error - Could not open file (-> Copy)");
}

// System errors reach the thread's text from errno through the one error-code space.
TEST(FileErrorsTest, SystemErrorTextsOfLinuxFailures)
{
    struct Case
    {
        int err;
        const char* expected;
    };
    // Several errno values share one system code, so the text can name a different errno from the
    // one put in: EDQUOT reads as ENOSPC, and EISDIR as EACCES.
    const Case cases[] = {
        {ENOSPC, "System error: No space left on device (ENOSPC)"},
        {EDQUOT, "System error: No space left on device (ENOSPC)"},
        {EROFS, "System error: Read-only file system (EROFS)"},
        {EACCES, "System error: Permission denied (EACCES)"},
        {EISDIR, "System error: Permission denied (EACCES)"},
        {ENOENT, "System error: No such file or directory (ENOENT)"},
        {EEXIST, "System error: File exists (EEXIST)"},
    };
    // The number streamed after the check is the original errno, which tells the rows with equal
    // texts apart.
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorText(WinErrorFromErrno(c.err)), c.expected) << c.err;
}

} // namespace
