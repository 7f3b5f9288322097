#pragma once

#include <QString>

// Remembered passwords in login.ini are kept scrambled, never in plain text. This hides them
// from a casual look at the file; it is not encryption.

// The 62 letters and digits in the scrambler's order. Fixed for good: every remembered password
// ever written depends on it.
inline constexpr char ScrambleAlphabet[] = "Smv2Vf3u9ZGLEYrcQeKy1AJo4bXBWCHdtgnlUNhTOR7zk5ji6sPpw80DMxaIFq";

// Two alphabet characters per GBK byte of the text; the output differs from call to call.
QString scramblePassword(const QString& text);
// The inverse. Text that scramblePassword did not make still gives some text (a wrong password):
// a pair that cannot stand for a byte becomes "?".
QString unscramblePassword(const QString& text);
