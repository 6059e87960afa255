#pragma once

// Small text routines shared by all programs of the suite. Positions are 1-based character positions of
// the UTF-16 text; 0 means "not found". Case conversions here map each character on its own and never
// depend on the user's locale: a text keeps its length (no "ß" -> "SS") and option words work the same in
// a Turkish locale.

#include "platform/VisibleText.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

enum TTextChange { tcNone, tcLower, tcUpper };

// --- Search and case ---

// Position of SubStr in S, compared without regard to case; 0 when absent or when SubStr is empty.
int TextPos(const QString& SubStr, const QString& S);
// As TextPos, searching from character Offset on; 0 when Offset lies outside S.
int TextPosFrom(const QString& SubStr, const QString& S, int Offset);
// S lower-cased (tcLower), upper-cased (tcUpper) or unchanged (tcNone).
QString ApplyTextChange(const QString& S, TTextChange Change);
bool IsEmptyStr(const QString& S);

// --- Removing and replacing characters ---

// S without any of the characters of Chars.
QString RemoveChars(const QString& S, const QString& Chars);
// S without its blanks (code 32); tabs and other white space stay.
QString RemoveBlanks(const QString& S);
QString ReplaceChar(const QString& S, QChar OldChar, QChar NewChar);
QString TrimLeadingChar(const QString& S, QChar Ch);
QString TrimTrailingChar(const QString& S, QChar Ch);
// Count copies of Ch; empty when Count <= 0.
QString RepeatChar(QChar Ch, int Count);
// N blanks; empty when N <= 0.
QString Spaces(int N);

// --- Tokens and quoting ---

// The text before the first Sep (all of S without one); that text and the separator are removed from S.
QString ReadNextToken(QString& S, QChar Sep);
// The text before the first Sep (all of S without one); S stays as it is.
QString FirstToken(const QString& S, QChar Sep);
// The next token of S after leading white space. A token that starts with Quote may hold Sep inside the
// quotes; its quotes are removed (a doubled Quote inside them stands for one) and its trailing white space
// dropped. An unquoted token is returned as it is. The token and its separator are removed from S.
QString ReadNextQuotedToken(QString& S, QChar Sep, QChar Quote);
// All tokens of S (ReadNextQuotedToken) joined by CR LF. Count receives the number of tokens; an empty
// first token gives an empty first line that is not counted.
QString TokensToLines(const QString& S, QChar Sep, QChar Quote, int& Count);

// The next integer of a list: the text before the first character of Separators is converted (decimal,
// or hexadecimal after "$", "x" or "0x"; an optional sign; white space around it is ignored) and removed
// from S together with the separator. A separator above code 255 never matches. A token that is not a
// number gives Default and sets Error; Error is never reset, so one flag can check several reads. An
// empty S gives Default without touching Error.
qint64 ReadNextInt64Multi(QString& S, const QString& Separators, bool& Error, qint64 Default);
qint64 ReadNextInt64Checked(QString& S, QChar Sep, bool& Error, qint64 Default);
qint64 ReadNextInt64(QString& S, QChar Sep, qint64 Default);

// S in double quotes, every double quote inside doubled, when S holds a character of Chars or a double
// quote, or when Chars is empty; otherwise S. An empty S stays empty.
QString QuoteIfContains(const QString& S, const QString& Chars);
// The next text enclosed by Delim at or after position Pos, delimiters included ("%date%"); Pos then
// points behind it. Without one the result is empty and Pos is left alone.
QString FindNextPlaceholder(const QString& S, QChar Delim, int& Pos);
// The items of the comma text S: split at commas and, outside double quotes, at white space; a quoted item
// loses its quotes and its doubled quotes become single ones. Empty items are dropped.
QStringList SplitCommaText(const QString& S);
// Items as comma text: an item holding white space, a comma or a double quote is quoted (inner quotes
// doubled), so that SplitCommaText gives the items back.
QString JoinCommaText(const QStringList& Items);
// The items of the comma text S sorted without regard to case, duplicates dropped, written back as comma
// text. Of two items differing only in case the first stays.
QString SortCommaText(const QString& S);

// --- Names in texts ---

// VisibleName (platform/VisibleText.h) writes a name visibly for a log, a message or standard error.

// --- Counts and options ---

// OneText for 1, ZeroText for 0 when it is not empty, else ManyFormat filled with Count ("%u files").
// Grouped counts from 10000 on are written with the locale's thousands separator.
QString FormatCountText(const QString& ZeroText, const QString& OneText, const QString& ManyFormat, int Count,
                        bool Grouped);
// True when the option word S is a leading part of Keyword, ignoring the case of S ("PORT" matches
// "portable"; the empty word matches every keyword). Keywords are written in lower case.
bool MatchesOption(const QString& S, const QString& Keyword);
// For S of the form word:value: true when word matches Keyword (MatchesOption); S is then cut to the
// value after the first ":". Without a match or a colon S stays as it is.
bool MatchesOptionValue(QString& S, const QString& Keyword);
// The position in Words of the first word that the option value Value abbreviates (MatchesOption), or -1.
// Unlike an option word, an empty value abbreviates nothing: "/end:" selects no word at all.
qsizetype FindOptionValueWord(const QString& Value, const QStringList& Words);

// Whether a command-line argument is an option. On Linux a leading "/" also starts every absolute path,
// so: an argument beginning with "-" is an option; one beginning with "/" is an option only when its word
// (the text after the "/" up to the first ":") matches one of the program's Keywords by MatchesOption, so
// that a lone "/" counts as the first keyword; anything else, "/home/..." included, is a name.
bool IsOptionArgument(const QString& Arg, const QStringList& Keywords);
