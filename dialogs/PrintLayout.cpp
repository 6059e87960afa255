/*
 * Breaks text into rows and places them on pages by arithmetic alone, leaving the measuring to a
 * callback. LayoutPrintPages moves a position y down the page, starts a page with its header
 * whenever y is at the top margin, and prints each segment from WrapPrintLine as one row. Without
 * lines there are no pages.
 */
#include "dialogs/PrintLayout.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translate.h"

// With one unit per character and Available 6, at most 5 characters fit: "ab cd efgh" gives "ab ",
// "* cd ", "* efg" and "* h". The prefix counts towards the width.
QStringList WrapPrintLine(const QString& Line, int Available, const std::function<int(const QString&)>& Width)
{
    const auto fits = [&](const QString& Text) { return Width(Text) < Available; };
    QStringList segments;
    QString prefix;
    QString rest = Line;
    while (!rest.isEmpty() && !fits(prefix + rest)) {
        QString segment;
        for (;;) {
            qsizetype p = -1;
            for (qsizetype i = 0; i < rest.size(); ++i) {
                const QChar c = rest[i];
                if (c == QLatin1Char(' ') || c == QLatin1Char('\\') || c == QLatin1Char('}')) {
                    p = i;
                    break;
                }
            }
            if (p < 0 || !fits(prefix + segment + rest.left(p + 1)))
                break;
            segment += rest.left(p + 1);
            rest.remove(0, p + 1);
        }
        // Reached with an empty segment only when the piece up to the next break is too wide for a
        // row of its own, or no break is left.
        if (segment.isEmpty()) {
            while (!rest.isEmpty() && fits(prefix + segment + rest[0])) {
                segment += rest[0];
                rest.remove(0, 1);
            }
            // A font too large for even one character still prints one per segment, so the line comes to an end.
            if (segment.isEmpty()) {
                segment = rest.left(1);
                rest.remove(0, 1);
            }
        }
        segments << prefix + segment;
        prefix = QStringLiteral("* ");
    }
    // An empty line still gives one empty segment, so it takes up a row.
    if (!rest.isEmpty() || segments.isEmpty())
        segments << prefix + rest;
    return segments;
}

QList<TPrintPage> LayoutPrintPages(const QStringList& Lines, const TPrintGeometry& Geometry, const QString& Title,
                                   const QString& FileName, const std::function<int(const QString&, bool)>& Width)
{
    const TPrinterMargins& m = Geometry.Margins;
    const int bottom = Geometry.PageHeight - m.Bottom;
    const int right = Geometry.PageWidth - m.Right;
    const int step = Geometry.LineHeight + 3;
    QList<TPrintPage> pages;
    int y = m.Top;
    const auto pageCheck = [&] {
        if (y >= bottom)
            y = m.Top;
        // y equal to the top margin is the sign for a new page, at the start as well as after the
        // reset above. The header then moves y on; with a LineHeight of 35 the first row lies 38 +
        // 38 + 20 = 96 below the margin.
        if (y != m.Top)
            return;
        pages.append(TPrintPage());
        TPrintPage& page = pages.last();
        page.append({TPrintItem::pkText, m.Left, y, 0, Title, true});
        page.append({TPrintItem::pkRightText, right, y, 0,
                     SafeFormat(TrD("Page: %u"), static_cast<unsigned>(pages.size())), true});
        y += step;
        const QString label = TrD("File: ");
        page.append({TPrintItem::pkText, m.Left, y, 0,
                     label + ShortenPath(FileName, 80 - static_cast<int>(label.size())), true});
        y += step;
        page.append({TPrintItem::pkRule, m.Left, y, right, QString(), false});
        y += 20;
    };
    const auto regularWidth = [&](const QString& Text) { return Width(Text, false); };
    for (const QString& line : Lines) {
        pageCheck();
        const QStringList segments = WrapPrintLine(line, right - m.Left, regularWidth);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            pages.last().append({TPrintItem::pkText, m.Left, y, 0, segments[i], false});
            y += step;
            // No check after the last segment: the next line makes it, so text that ends at the
            // bottom leaves no page with only a header.
            if (i + 1 < segments.size())
                pageCheck();
        }
    }
    return pages;
}
