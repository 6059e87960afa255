#include "foundation/ExtSysUtils.h"
#include "platform/WinErrors.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace {

// Every test formats with a fixed locale, whatever the machine's is.
class SafeFormatTest : public ::testing::Test
{
protected:
    void SetUp() override { SetFormatLocale(QLocale::c()); }
    void TearDown() override { ResetFormatLocale(); }
};

struct FormatCase
{
    const char* Fmt;
    QList<TFormatArg> Args;
    const char* Expected;
};

void ExpectFormats(const std::vector<FormatCase>& Cases)
{
    for (const FormatCase& c : Cases)
        EXPECT_EQ(SafeFormat(QString::fromUtf8(c.Fmt), c.Args), QString::fromUtf8(c.Expected)) << c.Fmt;
}

} // namespace

TEST_F(SafeFormatTest, IntegersAndTexts)
{
    ExpectFormats({
        {"no placeholders", {}, "no placeholders"},
        {"%d files", {12}, "12 files"},
        {"%s and %s", {"a", QStringLiteral("b")}, "a and b"},
        {"100%%", {}, "100%"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {-5}, "-005"},
        {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
        {"%u", {-1}, "4294967295"},
        {"%u", {qint64(5000000000)}, "5000000000"},
        {"%x", {255}, "FF"},
        {"%.8x", {255}, "000000FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {qint64(-1)}, "FFFFFFFF"},
        {"%x", {qint64(-5000000000)}, "FFFFFFFED5FA0E00"},
        {"%.5s|%-4s|%4s", {"abcdefgh", "ab", "ab"}, "abcde|ab  |  ab"},
        {"%S %D %X %U", {"a", 1, 10, 2}, "a 1 A 2"},
        {"%p", {reinterpret_cast<const void*>(0x1234)}, "0000000000001234"},
        {"%d", {1, 2, 3}, "1"},
    });
}

TEST_F(SafeFormatTest, IndexesAndStarArguments)
{
    ExpectFormats({
        {"%0:s %1:s %0:s", {"a", "b"}, "a b a"},
        // Unindexed specifiers go on after the last index.
        {"%1:s %s %0:s %s", {"a", "b", "c"}, "b c a b"},
        {"%*d|%-*d|", {4, 7, 3, 7}, "   7|7  |"},
        {"%.*d", {3, 7}, "007"},
        {"%*.*f", {6, 1, 2.25}, "   2.3"},
        {"%.*s", {2, "xyz"}, "xy"},
    });
}

TEST_F(SafeFormatTest, FloatingPoint)
{
    ExpectFormats({
        {"%f", {1.0}, "1.00"},
        // Halves round away from zero on the decimal digits.
        {"%.2f|%.0f|%.0f", {0.125, 0.5, 2.5}, "0.13|1|3"},
        {"%.0f|%.1f", {-0.4, -0.05}, "0|-0.1"},
        {"%10.4f|", {3.14159}, "    3.1416|"},
        {"%.1f", {99.96}, "100.0"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.00012345}, "-1.23E-004"},
        {"%.3e", {0.0}, "0.00E+000"},
        {"%g|%g|%g", {0.5, 123456.0, -2.0}, "0.5|123456|-2"},
        {"%g|%g", {0.0001, 0.00001}, "0.0001|1E-005"},
        {"%g|%.3g", {1e20, 12345.0}, "1E020|1.23E004"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n|%.0n|%n", {12345.0, 999.0, -1234.5}, "12,345|999|-1,234.50"},
        {"%f %n", {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}, "NAN -INF"},
    });
}

TEST_F(SafeFormatTest, NumbersUseTheInstalledLocale)
{
    SetFormatLocale(QLocale(QLocale::German, QLocale::Germany));
    ExpectFormats({
        {"%n", {1234567.5}, "1.234.567,50"},
        {"%.1f|%e", {2.5, 1.5}, "2,5|1,50000000000000E+000"},
        {"%d", {1234567}, "1234567"},
    });
    SetFormatLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    ExpectFormats({{"%m", {1234.5}, "$1,234.50"}});
    ResetFormatLocale();
    EXPECT_EQ(SafeFormat(QStringLiteral("%.1f"), 2.5), QStringLiteral("2") + QLocale::system().decimalPoint() + "5");
}

TEST_F(SafeFormatTest, MismatchGivesFormatErrorAndTheTemplate)
{
    const std::vector<FormatCase> cases = {
        {"%d files", {"text"}, ""},        // %d with a text
        {"%s", {5}, ""},                   // %s with an integer
        {"%d", {1.5}, ""},                 // %d with a float
        {"%x", {1.0}, ""},                 // %x with a float
        {"%u", {"1"}, ""},                 // %u with a text
        {"%.0n", {12345}, ""},             // %n with an integer
        {"%f", {"1.5"}, ""},               // %f with a text
        {"%p", {5}, ""},                   // %p with an integer
        {"%s %s", {"one"}, ""},            // too few arguments
        {"%d", {}, ""},                    // no argument at all
        {"%2:s", {"a", "b"}, ""},          // index beyond the arguments
        {"%*d", {"4", 1}, ""},             // width argument not an integer
        {"%*d", {4}, ""},                  // width argument eats the value
        {"%q", {1}, ""},                   // unknown conversion
        {"abc %", {}, ""},                 // template ends after "%"
        {"abc %5", {1}, ""},               // template ends inside a specifier
        {"%.2", {1.0}, ""},                // template ends after the precision
        {"%99999999d", {1}, ""},           // absurd width
        {"%*d", {qint64(1) << 40, 1}, ""}, // absurd width from an argument
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(SafeFormat(QString::fromUtf8(c.Fmt), c.Args), "Format error: " + QString::fromUtf8(c.Fmt)) << c.Fmt;
}

TEST_F(SafeFormatTest, CuttingTextKeepsSurrogatePairsWhole)
{
    const QString text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    EXPECT_EQ(SafeFormat(QStringLiteral("%.2s"), text), QStringLiteral("a"));
    EXPECT_EQ(SafeFormat(QStringLiteral("%.3s"), text), text.left(3));
}

TEST(SystemErrorMsg, TextsAndCodes)
{
    struct Case
    {
        int32_t Code;
        const char* Expected;
    };
    const Case cases[] = {
        // Failures of this system: its own text and the errno's name.
        {WinError::AccessDenied, "Permission denied (EACCES)"},
        {WinError::FileNotFound, "No such file or directory (ENOENT)"},
        {WinError::PathNotFound, "Not a directory (ENOTDIR)"},
        {WinError::DiskFull, "No space left on device (ENOSPC)"},
        {WinError::NotReady, "No medium found (ENOMEDIUM)"},
        // Codes that the suite sets for a failure of this system: an entry that is no folder, a link not followed,
        // a wait that ran out, a refused call.
        {WinError::Directory, "Not a directory (ENOTDIR)"},
        {WinError::BadEnvironment, "Argument list too long (E2BIG)"},
        {WinError::BadFileType, "Not a regular file (0x000000de)"},
        {WinError::StoppedOnSymlink, "Is a symbolic link (ELOOP)"},
        {WinError::InvalidOwner, "Belongs to another user (EPERM)"},
        {WinError::WaitTimeout, "Timer expired (ETIME)"},
        {WinError::PrivilegeNotHeld, "Operation not permitted (EPERM)"},
        {HResult::Abort, "Operation canceled (ECANCELED)"},
        // A wrapped system error has that error's text.
        {HResult::FromWin32(WinError::PathNotFound), "Not a directory (ENOTDIR)"},
        {HResult::OutOfMemory, "Cannot allocate memory (ENOMEM)"},
        {HResult::InvalidArg, "Invalid argument (EINVAL)"},
        // Codes with no errno behind them have texts of their own and the code, written in lower case.
        {WinError::LogonFailure, "Authentication failure (0x0000052e)"},
        {HResult::FromWin32(WinError::AccountRestriction), "Not available for this account here (0x8007052f)"},
        {0x20000001, "Error code = 0x20000001"},
        {HResult::Fail, "The operation failed (0x80004005)"},
        {HResult::NotImpl, "Not implemented (0x80004001)"},
        // Negative codes without a text keep eight digits.
        {-1, "Error code = 0xffffffff"},
        {static_cast<int32_t>(0x80074242u), "Error code = 0x80074242"},
        {0x00070005, "Error code = 0x00070005"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorMsg(c.Code), QString::fromUtf8(c.Expected)) << std::hex << c.Code;
}

// Every code the suite can report has a text of this system, including codes added later to the header: the C
// library's words with the errno's name, or the suite's own words, none of them the full sentence that the
// original platform's message for the code is.
TEST(SystemErrorMsg, EveryErrorConstantHasAText)
{
    const QRegularExpression ownWords(QStringLiteral(R"(^[^.]+ \((E[A-Z0-9]+|0x[0-9a-f]{8})\)$)"));
    QFile header(QStringLiteral(QV_SOURCE_DIR "/platform/WinErrors.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(header.readAll());
    const QRegularExpression constant(QStringLiteral(R"(constexpr int (\w+) = (\d+);)"));
    int count = 0;
    for (const QRegularExpressionMatch& m : constant.globalMatch(source)) {
        ++count;
        const QString text = SystemErrorMsg(m.captured(2).toInt());
        EXPECT_TRUE(ownWords.match(text).hasMatch()) << m.captured(1).toStdString() << ": " << text.toStdString();
    }
    EXPECT_GT(count, 50);
}

// Failures of Linux calls reach the texts and the copy-error bit fields as the codes those expect.
TEST(SystemErrorMsg, ErrnoValuesMapToTheSuitesCodesWithTexts)
{
    const std::pair<int, int> cases[] = {
        {0, WinError::Success},
        {ENOENT, WinError::FileNotFound},
        {ENOTDIR, WinError::PathNotFound},
        {EACCES, WinError::AccessDenied},
        {EPERM, WinError::AccessDenied},
        {EISDIR, WinError::AccessDenied},
        {EROFS, WinError::WriteProtect},
        {ETXTBSY, WinError::SharingViolation},
        {EBUSY, WinError::SharingViolation},
        {EAGAIN, WinError::LockViolation},
        {ENOSPC, WinError::DiskFull},
        {EDQUOT, WinError::DiskFull},
        {EEXIST, WinError::AlreadyExists},
        {ENOTEMPTY, WinError::DirNotEmpty},
        {ENAMETOOLONG, WinError::FilenameExcedRange},
        {EXDEV, WinError::NotSameDevice},
        {EIO, WinError::GenFailure},
        {EFBIG, WinError::FileTooLarge},
        {ENOMEDIUM, WinError::NotReady},
        {E2BIG, WinError::BadEnvironment},
        {ERANGE, WinError::InsufficientBuffer},
    };
    for (const auto& [err, code] : cases)
        EXPECT_EQ(WinErrorFromErrno(err), code) << err;
    errno = ENOSPC;
    EXPECT_EQ(LastWinError(), WinError::DiskFull);
    // Each code a failure maps to stands for that failure again when it is shown.
    for (const auto& [err, code] : cases) {
        if (err != 0) {
            EXPECT_NE(ErrnoOfWinError(code), 0) << err;
        }
    }
    // The failures a refusal names are said in their own words, none in another errno's.
    for (const int err : {E2BIG, ERANGE, EROFS, EACCES, ENOTDIR, ENOENT, ELOOP, ENOSPC, EFBIG, EEXIST}) {
        EXPECT_EQ(SystemErrorMsg(WinErrorFromErrno(err)),
                  QString::fromLocal8Bit(strerror(err)) + " (" + strerrorname_np(err) + ')')
            << err;
    }
    // Whatever a call fails with, the message names a reason, never a bare number.
    for (int err = 1; err < 200; ++err) {
        const QString text = SystemErrorMsg(WinErrorFromErrno(err));
        EXPECT_FALSE(text.startsWith(QStringLiteral("Error code"))) << err << " " << qPrintable(text);
    }
}

TEST(SlashesToBackslashes, ReplacesEverySlash)
{
    EXPECT_EQ(SlashesToBackslashes(QStringLiteral("a/b//c/")), QStringLiteral("a\\b\\\\c\\"));
    EXPECT_EQ(SlashesToBackslashes(QStringLiteral("plain")), QStringLiteral("plain"));
}
