#pragma once

// Texts from outside (names of files and folders, a server's replies, a device's or a child's messages) as they go
// into a log, a message or standard error: on one line, and read as they are.

#include <QString>

// Text with what could break its line, turn the direction of what follows or hide in it written as an escape:
// tab, line feed and carriage return as "\t", "\n" and "\r"; every other control character (U+0000..U+001F,
// U+007F..U+009F) as "\xNN"; the line and paragraph separators (U+2028, U+2029), the direction controls (U+061C,
// U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) and the invisible format characters that belong to no word
// (U+00AD, U+180E, U+2060..U+2065, U+FEFF) as "\uNNNN"; tag characters (U+E0001, U+E0020..U+E007F) as
// "\UNNNNNNNN", except in an emoji tag sequence (a flag such as England's). What belongs to the words of a script
// stays as it is: the joiners U+200C and U+200D (letters of Persian and parts of emoji), the zero-width space
// U+200B (the word break of Thai, Khmer and Burmese), variation selectors. So do backslashes: a device path keeps
// its "\" as it stands. Written visibly once more, a visible text stays as it is.
QString VisibleName(const QString& Text);
