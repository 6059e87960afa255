#pragma once

// The name filter of QvPortable's copy run and of the watchdog's monitored folders: decides whether a file or
// folder name passes a filter that the user wrote either as a list of wildcard masks or as one regular
// expression. The filter's text form (Filter, with Regular and Mode) is what the programs keep in their settings
// and task files.
//
// Wildcard lists: masks joined by the separator ("|" by default), each following foundation/FileMask.h. A "+"
// at the start of the list makes every mask required (AND); otherwise one matching mask is enough (OR). A mask
// beginning with "!" matches when the rest does not. A file filter appends ".*" to every mask without an
// extension when the list is set, so "*" is kept as "*.*" and "jpg" as "jpg.*". A file name without an extension
// matches a mask ending in "." or ".*" as if it ended with a dot: "*.*" and "IMG*.*" take "README" and "IMG01",
// as names are selected on the main program's platform, and "*." selects just the names without an extension.
//
// Regular expressions are searched anywhere in the name (PCRE2, Unicode character classes; without regard to case
// when the filter was made so).
//
// A filter is a value: copies share the compiled expression, and matching changes nothing, so copies may be used
// by different threads.

#include "foundation/QvError.h"

#include <QChar>
#include <QString>
#include <memory>

enum TFilterMode {
    fmOff,     // every name passes
    fmInclude, // only matching names pass
    fmExclude  // every name passes except the matching ones
};

// Raised by SetFilter for a text that cannot be used; the filter then lets every name pass.
class EFilterError : public EQvError
{
public:
    using EQvError::EQvError;
};

class TTextFilter
{
public:
    // A filter that lets everything pass: wildcard mode, fmOff, mask list "*", separator "|".
    TTextFilter(bool AIsFileFilter, bool AIgnoreCase);

    // Wildcard mode, fmOff and the mask list "*"; the regular expression and the separator stay.
    void Reset();
    // Takes over the mode, the kind, the mask list, the separator and the regular expression of AFilter; whether
    // names are file names and whether case counts in the expression stay this filter's own.
    void Assign(const TTextFilter& AFilter);

    // The regular expression when Regular, else the mask list.
    QString Filter() const;
    // Regular: an empty Value is "." (every non-empty name); an expression that cannot be compiled becomes "." and
    // raises EFilterError "Illegal regular expression!". Wildcard: an empty Value is "*"; a file filter rebuilds
    // the list as said above; a list with an invalid mask becomes "*" and raises EFilterError "Illegal mask!".
    void SetFilter(const QString& Value);
    // The text that lets every name pass: "." when Regular, else "*".
    QString MatchAll() const;

    TFilterMode Mode() const { return FMode; }
    void SetMode(TFilterMode Value) { FMode = Value; }
    bool Regular() const { return FRegExp; }
    void SetRegular(bool Value) { FRegExp = Value; }
    QChar Separator() const { return FSep; }
    void SetSeparator(QChar Value) { FSep = Value; }
    bool IsFileFilter() const { return FIsFileFilter; }

    // Whether AText passes. Never raises: an invalid mask in the list simply does not match (also when negated).
    bool MatchesFilter(const QString& AText) const;

private:
    struct TCompiledPattern;

    bool MatchesMaskList(const QString& AText) const;
    bool SearchPattern(const QString& AText) const;
    // Compiles Pattern with this filter's options; nothing when it cannot be compiled.
    std::shared_ptr<const TCompiledPattern> Compile(const QString& Pattern) const;

    bool FRegExp = false;
    bool FIsFileFilter;
    bool FIgnoreCase;
    TFilterMode FMode = fmOff;
    QString FMask;
    QChar FSep = u'|';
    QString FPattern;
    std::shared_ptr<const TCompiledPattern> FCode; // FPattern compiled; never null
};
