#pragma once

// Rates a password while it is typed: the text is tallied (length, character classes, repeats, runs) and
// the tally scored from -1 to 99, where -1 means that the deductions ate up every bonus (an empty text
// included). Only A-Z, a-z and 0-9 count as letters and digits; every other character is a symbol.
// Characters are UTF-16 units.

#include <QString>

struct TPasswordTally
{
    int L = 0;           // length after the blanks are removed
    int U = 0;           // upper-case letters A-Z
    int Lo = 0;          // lower-case letters a-z
    int N = 0;           // digits
    int S = 0;           // symbols: every other character
    int M = 0;           // digits and symbols that are neither first nor last
    int Req = 0;         // requirements met (0..5): length >= 8, upper, lower, digit, symbol
    int LettersOnly = 0; // L when there are letters and neither digits nor symbols
    int DigitsOnly = 0;  // L when there are only digits
    int RepChars = 0;    // characters that occur elsewhere too
    int Unique = 0;      // L - RepChars, as of the last repeated character
    double Rep = 0;      // repeat weight
    int CU = 0;          // adjacent upper-case letters
    int CL = 0;          // adjacent lower-case letters
    int CD = 0;          // adjacent digits
    int SL = 0;          // three-letter runs of the alphabet, forwards or backwards
    int SD = 0;          // three-digit runs
    int SS = 0;          // three-symbol runs of the symbol row "!@#$%^&+-/*=?()[]{}~"
};

TPasswordTally AnalysePassword(const QString& P);

// -1..99 from the tally.
int PasswordScore(const TPasswordTally& Tally);

// PasswordScore(AnalysePassword(Password)).
int GetPasswordQuality(const QString& Password);

// The characters of Text in reverse order.
QString ReverseText(const QString& Text);
