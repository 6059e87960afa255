#pragma once

#include <QStringView>

// Wildcard masks for file and folder names, compared without regard to case (per character, independent of the
// locale): "*" stands for any run of characters (also none), "?" for exactly one character, and "[...]" for one
// character of a set, in which "x-y" gives a range and a leading "!" negates the set. A "-" at the start or the end
// of a set stands for itself. Every other character stands for itself: there is no escape character, and the
// path delimiter is an ordinary character.
//
// A mask is invalid when a "[" has no "]" after it, when a set is empty ("[]", "[!]") or when a range runs
// backwards ("[z-a]", ignoring case).

bool IsValidMask(QStringView Mask);

// True when the whole of Name matches Mask; false for an invalid mask.
bool MatchesMask(QStringView Name, QStringView Mask);
