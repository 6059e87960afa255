#pragma once

// The name filter's behaviour as one table: how a filter text is kept and which names pass. The watchdog's
// collection of changes and QvPortable's copy run select names through the same filter; their tests run this
// table through their own way of configuring a filter.

#include "tests/fakes/TestLists.h"
#include "transfer/TextFilter.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TTextFilterCase
{
    bool FileFilter;
    bool IgnoreCase;
    bool Regular;
    TFilterMode Mode;
    QString Filter;   // the text given to SetFilter
    QString ReadBack; // what Filter() then gives
    QStringList Passes;
    QStringList Rejects;
};

inline const QList<TTextFilterCase>& TextFilterCases()
{
    static const QList<TTextFilterCase> cases = {
        // Masks of a file filter, their rebuilt form, and extensions in any case.
        {true, true, false, fmInclude, "*.jpg|*.png", "*.jpg|*.png", L({"photo.JPG", "a.png"}),
         L({"anim.gif", "jpg", "photo.jpg.bak"})},
        {true, true, false, fmExclude, "*.jpg|*.png", "*.jpg|*.png", L({"anim.gif", "README"}), L({"photo.JPG"})},
        {true, true, false, fmInclude, "report", "report.*", L({"Report.docx", "report"}), L({"report2.docx"})},
        {true, true, false, fmInclude, "IMG*", "IMG*.*", L({"img001.jpg", "IMG002"}), L({"DSC1.jpg", "x-IMG.jpg"})},
        // "*" and "*.*" take every name, with or without an extension; "*." only the names without one.
        {true, true, false, fmInclude, "*", "*.*", L({"README", "a.txt", ".bashrc", "a."}), L({})},
        {true, true, false, fmInclude, "*.*", "*.*", L({"README", "a.txt"}), L({})},
        {true, true, false, fmInclude, "*.", "*.", L({"README", "Makefile", "a."}), L({"a.txt", ".bashrc"})},
        {true, true, false, fmInclude, "", "*", L({"README", "a.txt"}), L({})},
        {true, true, false, fmInclude, "|a", ".*|a.*", L({"a.txt", "a"}), L({"b.txt"})},
        // Lists: AND after a leading "+", negated masks, OR stopping at the first match.
        {true, true, false, fmInclude, "+*a*|*b*", "+*a*.*|*b*.*", L({"cab.txt", "bat", "BAR.doc"}),
         L({"car.txt", "bob", "x.ab"})},
        {true, true, false, fmInclude, "*|!*.tmp", "*.*|!*.tmp", L({"a.tmp", "b.txt"}), L({})},
        {true, true, false, fmInclude, "+*|!*.tmp", "+*.*|!*.tmp", L({"b.txt", "README"}), L({"a.TMP"})},
        {true, true, false, fmExclude, "+*|!*.tmp", "+*.*|!*.tmp", L({"a.TMP"}), L({"b.txt"})},
        // Folder names are taken as they are; a leading empty element lets every name pass in OR mode.
        {false, true, false, fmInclude, "temp|cache", "temp|cache", L({"Temp", "CACHE"}), L({"temp2", "a.temp"})},
        {false, true, false, fmInclude, "*", "*", L({"Temp", "a.b"}), L({})},
        {false, true, false, fmInclude, "|tmp", "|tmp", L({"anything", "tmp"}), L({})},
        {false, true, false, fmExclude, "[0-9]*", "[0-9]*", L({"src", "a1"}), L({"2020", "1st"})},
        // Off: every name, whatever the text.
        {true, true, false, fmOff, "*.jpg", "*.jpg", L({"a.gif", ""}), L({})},
        {true, true, true, fmOff, "^x", "^x", L({"a.gif"}), L({})},
        // Regular expressions are searched anywhere, in any case when the filter ignores case.
        {true, true, true, fmInclude, "^abc", "^abc", L({"ABCdef.txt", "abc"}), L({"xabc"})},
        {true, false, true, fmInclude, "^abc", "^abc", L({"abcdef.txt"}), L({"ABCdef.txt"})},
        {true, true, true, fmInclude, "jpg", "jpg", L({"photo.jpg.bak", "JPGlist"}), L({"photo.png"})},
        {true, true, true, fmExclude, "\\.tmp$", "\\.tmp$", L({"a.txt", "a.tmp.txt"}), L({"a.TMP"})},
        {true, true, true, fmInclude, "", ".", L({"a", "README"}), L({""})},
        {false, true, true, fmInclude, "abc|def", "abc|def", L({"xDEFy", "abc"}), L({"ab"})},
        {true, true, true, fmInclude, "^\\w+\\.txt$", "^\\w+\\.txt$", L({"Übersicht.txt"}), L({"a b.txt"})},
        {true, true, true, fmInclude, "^ä", "^ä", L({"Äpfel.txt"}), L({"apfel.txt"})},
        {true, true, false, fmInclude, "ä*", "ä*.*", L({"ÄPFEL", "äpfel.txt"}), L({"apfel"})},
    };
    return cases;
}

// Texts that SetFilter refuses: the error it raises and the text the filter falls back to, which lets every
// non-empty name pass.
struct TBadFilterCase
{
    bool FileFilter;
    bool Regular;
    QString Filter;
    QString Error;
    QString ReadBack;
};

inline const QList<TBadFilterCase>& BadFilterCases()
{
    static const QList<TBadFilterCase> cases = {
        {true, true, "(abc", "Illegal regular expression!", "."},
        {false, true, "[a-", "Illegal regular expression!", "."},
        {true, true, "a{2,1}", "Illegal regular expression!", "."},
        {true, false, "*.jpg|[abc", "Illegal mask!", "*"},
        {false, false, "[", "Illegal mask!", "*"},
        {false, false, "tmp|[z-a]*", "Illegal mask!", "*"},
        {true, false, "+*a*|![]", "Illegal mask!", "*"},
    };
    return cases;
}
