#pragma once

// The page layout of the text viewer's printout, without a printer: which text goes where on which page, in
// tenths of a millimetre. The viewer measures texts in its printer font and paints the items.

#include "foundation/QvSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The segments in which a line wider than Available is printed: broken after a blank, "\" or "}" where possible,
// else between characters; every segment after the first starts with "* ". A text fits when Width gives less
// than Available for it. Every segment holds at least one character of the line, however narrow the page.
QStringList WrapPrintLine(const QString& Line, int Available, const std::function<int(const QString&)>& Width);

// One thing printed on a page, in tenths of a millimetre from the printable area's top-left corner.
struct TPrintItem
{
    enum TKind { pkText, pkRightText, pkRule };
    TKind Kind = pkText;
    int X = 0; // Text: left edge; RightText: right edge; Rule: from X to X2
    int Y = 0; // top edge
    int X2 = 0;
    QString Text;
    bool Bold = false;
};
using TPrintPage = QList<TPrintItem>;

struct TPrintGeometry
{
    int PageWidth = 2000;
    int PageHeight = 2900;
    TPrinterMargins Margins;
    int LineHeight = 35; // font height; lines are 3 more apart
};

// Lays out Lines on pages: a bold header on each page (Title at the left margin and "Page: n" right-aligned,
// "File: " with the shortened file name, a rule), then the lines wrapped to the width between the margins.
// Width measures a text in the regular (Bold false) or bold printer font.
QList<TPrintPage> LayoutPrintPages(const QStringList& Lines, const TPrintGeometry& Geometry, const QString& Title,
                                   const QString& FileName, const std::function<int(const QString&, bool)>& Width);
