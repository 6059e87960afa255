#pragma once

// The user's interface language as the original platform reports it: a language identifier whose low 10 bits
// are the primary language (7 German, 9 English, 12 French, ...). Here the language is that of the first of
// LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that is set and not empty; its language part ("de"
// of "de_AT.UTF-8@euro") becomes the identifier the original platform gives that language, so languages it
// files under a shared identifier keep it: "nb" and "nn" are Norwegian (20), "sr" and "bs" share Croatian's
// (26), "he" is Hebrew (13). The sub-language is not kept. 0 when no variable names a language, for "C" and
// "POSIX", and for a language the original platform has no identifier for.
int UserDefaultUILanguage();
