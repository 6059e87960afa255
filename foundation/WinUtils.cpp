/*
 * Holds the placement arithmetic for windows, the requests to end the session or power down, and
 * the conversion of text from Windows code pages. Both power functions ask the user first when
 * there is a prompt and then send one action through RequestAction; PerformActionAfterRun calls
 * them without a prompt and turns a refusal into a message. The code-page functions share one
 * constant table: the list offers the rows that iconv can open, and decoding looks up the iconv
 * name by number in the same table.
 */
#include "foundation/WinUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "platform/Power.h"

#include <algorithm>
#include <iconv.h>
#include <limits>

// Each axis is corrected in two steps, far edge first, so the near edge wins when both cannot fit.
// In a work area 1920 wide starting at 0, a window 300 wide at Left 1800 moves to 1920 - 300 - 20
// = 1600. One 2000 wide first gets -100 and is then put at 20.
void KeepInWorkArea(const QRect& WorkArea, int& Left, int& Top, int Height, int Width)
{
    // One past the last pixel, unlike QRect::right(), which is one less. A window that ends
    // exactly at the edge therefore stays where it is.
    const int right = WorkArea.x() + WorkArea.width();
    const int bottom = WorkArea.y() + WorkArea.height();
    if (Left + Width > right)
        Left = right - Width - WorkAreaMargin;
    if (Left < WorkArea.x())
        Left = WorkArea.x() + WorkAreaMargin;
    if (Top + Height > bottom)
        Top = bottom - Height - WorkAreaBottomMargin;
    if (Top < WorkArea.y())
        Top = WorkArea.y() + WorkAreaMargin;
}

int NearestMonitor(const QList<QRect>& Monitors, const QPoint& Point)
{
    // Stays -1 when the list is empty, so the result must be checked before it is used as an
    // index.
    int nearest = -1;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < Monitors.size(); ++i) {
        const QRect& r = Monitors[i];
        // The gap to the rectangle along this axis, 0 when the point lies within its span.
        // QRect::right() is the last pixel inside: for a monitor 0 to 1919 wide, x = 1920 gives 1.
        const qint64 dx = Point.x() < r.left()    ? r.left() - Point.x()
                          : Point.x() > r.right() ? Point.x() - r.right()
                                                  : 0;
        const qint64 dy = Point.y() < r.top()      ? r.top() - Point.y()
                          : Point.y() > r.bottom() ? Point.y() - r.bottom()
                                                   : 0;
        // The squared distance is enough for comparing and needs no root. It is kept in 64 bits
        // because the square of a gap such as 50000 no longer fits an int.
        const qint64 distance = dx * dx + dy * dy;
        // Strictly less, so of several monitors equally near, or overlapping ones that contain the
        // point, the first in the list is taken.
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

int CountTextLines(const QString& Text)
{
    // Only CR LF pairs count, so a lone LF does not start a line: "a\nb" gives 1, while
    // "a\r\nb\r\n" gives 3.
    return int(Text.count(QLatin1String("\r\n"))) + 1;
}

namespace {

bool UserAgrees(const QString& Prompt)
{
    // An empty prompt counts as consent and opens no dialog, which unattended callers rely on.
    return Prompt.isEmpty() || MsgDialog(QPoint(-1, -1), Prompt, 0, mdtConfirm, mbYes, dmActiveForm) == mrYes;
}

bool RequestAction(TPowerAction Action, TPowerResult* Failure)
{
    // The result is copied to Failure on success as well, not only after a refusal.
    const TPowerResult result = RequestPowerAction(Action);
    if (Failure)
        *Failure = result;
    return result.Error == 0;
}

} // namespace

bool DoExitWindows(const QString& Prompt, unsigned Flags, unsigned /*Reason*/, TPowerResult* Failure)
{
    // After a No, Failure is left untouched; false alone does not tell that answer from a refused
    // request.
    if (!UserAgrees(Prompt))
        return false;
    // LogOff is 0 and cannot be tested as a bit, so ending the session is what remains when no
    // other bit matches. Reboot is tested first and wins: flags 0x03 restart the computer.
    TPowerAction action = TPowerAction::TerminateSession;
    if (Flags & ExitFlags::Reboot)
        action = TPowerAction::Reboot;
    else if (Flags & (ExitFlags::Shutdown | ExitFlags::PowerOff))
        action = TPowerAction::PowerOff;
    return RequestAction(action, Failure);
}

bool DoShutdownSystem(const QString& Prompt, bool Reboot, unsigned /*Reason*/, TPowerResult* Failure)
{
    if (!UserAgrees(Prompt))
        return false;
    return RequestAction(Reboot ? TPowerAction::Reboot : TPowerAction::PowerOff, Failure);
}

namespace {

// A row of the table below. Number is the key for look-ups and Iconv the source encoding given to
// iconv_open; two numbers may share an iconv name, as 20932 and 51932 do.
struct TCodePage
{
    unsigned Number;
    const char* Name; // as the system names it, without the number and brackets
    const char* Iconv;
};

// The Windows code pages that a text viewer offers, with the names iconv converts them by.
const TCodePage CodePages[] = {
    {437, "OEM - United States", "CP437"},
    {737, "OEM - Greek 437G", "CP737"},
    {775, "OEM - Baltic", "CP775"},
    {850, "OEM - Multilingual Latin I", "CP850"},
    {852, "OEM - Latin II", "CP852"},
    {855, "OEM - Cyrillic", "CP855"},
    {857, "OEM - Turkish", "CP857"},
    {858, "OEM - Multilingual Latin I + Euro", "CP858"},
    {860, "OEM - Portuguese", "CP860"},
    {861, "OEM - Icelandic", "CP861"},
    {862, "OEM - Hebrew", "CP862"},
    {863, "OEM - Canadian French", "CP863"},
    {864, "OEM - Arabic", "CP864"},
    {865, "OEM - Nordic", "CP865"},
    {866, "OEM - Russian", "CP866"},
    {869, "OEM - Modern Greek", "CP869"},
    {874, "ANSI/OEM - Thai", "CP874"},
    {932, "ANSI/OEM - Japanese Shift-JIS", "CP932"},
    {936, "ANSI/OEM - Simplified Chinese GBK", "GBK"},
    {949, "ANSI/OEM - Korean (Unified Hangul Code)", "UHC"},
    {950, "ANSI/OEM - Traditional Chinese Big5", "BIG5"},
    {1250, "ANSI - Central Europe", "CP1250"},
    {1251, "ANSI - Cyrillic", "CP1251"},
    {1252, "ANSI - Latin I", "CP1252"},
    {1253, "ANSI - Greek", "CP1253"},
    {1254, "ANSI - Turkish", "CP1254"},
    {1255, "ANSI - Hebrew", "CP1255"},
    {1256, "ANSI - Arabic", "CP1256"},
    {1257, "ANSI - Baltic", "CP1257"},
    {1258, "ANSI/OEM - Viet Nam", "CP1258"},
    {1361, "Korean (Johab)", "JOHAB"},
    {10000, "MAC - Roman", "MACINTOSH"},
    {10029, "MAC - Latin II", "MAC-CENTRALEUROPE"},
    {20127, "US-ASCII", "ASCII"},
    {20866, "Russian - KOI8", "KOI8-R"},
    {20932, "JIS X 0208-1990 & 0212-1990", "EUC-JP"},
    {21866, "Ukrainian - KOI8-U", "KOI8-U"},
    {28591, "ISO 8859-1 Latin I", "ISO-8859-1"},
    {28592, "ISO 8859-2 Central Europe", "ISO-8859-2"},
    {28593, "ISO 8859-3 Latin 3", "ISO-8859-3"},
    {28594, "ISO 8859-4 Baltic", "ISO-8859-4"},
    {28595, "ISO 8859-5 Cyrillic", "ISO-8859-5"},
    {28596, "ISO 8859-6 Arabic", "ISO-8859-6"},
    {28597, "ISO 8859-7 Greek", "ISO-8859-7"},
    {28598, "ISO 8859-8 Hebrew: Visual Ordering", "ISO-8859-8"},
    {28599, "ISO 8859-9 Latin 5", "ISO-8859-9"},
    {28603, "ISO 8859-13 Latin 7", "ISO-8859-13"},
    {28605, "ISO 8859-15 Latin 9", "ISO-8859-15"},
    {50220, "ISO-2022 Japanese with no halfwidth Katakana", "ISO-2022-JP"},
    {51932, "EUC - Japanese", "EUC-JP"},
    {51949, "EUC - Korean", "EUC-KR"},
    {54936, "GB18030 Simplified Chinese (4 Byte)", "GB18030"},
    {65000, "UTF-7", "UTF-7"},
    {65001, "UTF-8", "UTF-8"},
};

// Tries out the conversion by opening it and closing it at once. iconv_open takes the target
// encoding first and reports failure as -1 cast to its handle type, not as null.
bool CanConvert(const char* IconvName)
{
    const iconv_t cd = iconv_open("UTF-16LE", IconvName);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

} // namespace

bool GetCodePageList(QList<TCodePageEntry>& List, const QString& FirstEntry)
{
    QList<TCodePageEntry> entries;
    // Tested on each call, since the encodings available depend on the iconv of the running
    // system. A row becomes a text such as "ANSI - Latin I - (1252)".
    for (const TCodePage& page : CodePages)
        if (CanConvert(page.Iconv))
            entries.append({SafeFormat(QStringLiteral("%s - (%u)"), page.Name, page.Number), page.Number});
    // Checked before the heading is added; otherwise a list holding nothing but the heading would
    // pass as success.
    if (entries.isEmpty())
        return false;
    if (!FirstEntry.isEmpty())
        entries.append({QLatin1Char(' ') + FirstEntry, 0});
    std::stable_sort(entries.begin(), entries.end(), [](const TCodePageEntry& a, const TCodePageEntry& b) {
        return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
    });
    List = entries;
    return true;
}

QByteArray CodePageIconvName(unsigned CodePage)
{
    for (const TCodePage& page : CodePages)
        if (page.Number == CodePage)
            return page.Iconv;
    // The heading entry's number 0 is not in the table either, so it ends here and DecodeCodePage
    // returns false for it.
    return {};
}

bool DecodeCodePage(const QByteArray& Bytes, unsigned CodePage, QString& Text)
{
    const QByteArray name = CodePageIconvName(CodePage);
    if (name.isEmpty())
        return false;
    const iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray out;
    // Room for two UTF-16 units per input byte plus some spare, so that one call can convert
    // everything; 3 bytes get a buffer of 28. A full buffer would make iconv fail, and there is no
    // loop to enlarge it.
    out.resize(Bytes.size() * 4 + 16);
    // iconv takes a non-const pointer, which it advances, but does not write to the input.
    char* in = const_cast<char*>(Bytes.constData());
    size_t inLeft = static_cast<size_t>(Bytes.size());
    char* dst = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    // Results other than -1 are counts, not errors. An invalid sequence or a character cut off at
    // the end gives -1, so a block that ends inside a multibyte character is rejected as a whole.
    bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1);
    // Flush the state of a stateful encoding (ISO-2022, UTF-7).
    ok = ok && iconv(cd, nullptr, nullptr, &dst, &outLeft) != static_cast<size_t>(-1);
    // Closed before ok is examined, so the handle is released on both paths.
    iconv_close(cd);
    if (!ok)
        return false;
    // iconv has lowered outLeft by the bytes it wrote. For "abc" in 1252, 28 - 22 = 6 bytes, which
    // make 3 QChars.
    const qsizetype written = out.size() - static_cast<qsizetype>(outLeft);
    Text = QString(reinterpret_cast<const QChar*>(out.constData()), written / 2);
    return true;
}

QString PowerFailureText(const TPowerResult& Failure)
{
    return Failure.Text.isEmpty() ? SystemErrorMsg(Failure.Error) : Failure.Text;
}

QString PerformActionAfterRun(TDownMode Down, TSuspendMode Suspend)
{
    // The reason that the original platform records for a planned shutdown; logind keeps none.
    constexpr unsigned PlannedShutdown = 0x80000000u;
    // Always filled when a call below fails: with an empty prompt, false can only come from the
    // request itself.
    TPowerResult failure;
    // Down takes precedence, and Suspend is looked at only when Down is dmNone. Any Down value
    // other than dmLogOff and dmRestart powers the computer off.
    if (Down != dmNone) {
        const bool done = Down == dmLogOff ? DoExitWindows(QString(), ExitFlags::LogOff | ExitFlags::ForceIfHung,
                                                           PlannedShutdown, &failure)
                                           : DoShutdownSystem(QString(), Down == dmRestart, PlannedShutdown, &failure);
        if (!done)
            return SafeFormat(Tr("Error on shutting down or logging off!\r\n%s"), PowerFailureText(failure));
    } else if (Suspend != smNone) {
        if (!SuspendSystem(Suspend == smHibernate, false, false, &failure))
            return SafeFormat(Tr("Error on suspending system!\r\n%s"), PowerFailureText(failure));
    }
    return QString();
}
