#pragma once

#include <QByteArray>
#include <QString>

// The bytes as upper-case pairs joined by single blanks: 0xAA 0xBB gives "AA BB".
QString bytesToHexText(const QByteArray& bytes);

// The bytes spelled by the text's pairs, read from the start; a blank is skipped in front of a
// pair, and the walk stops at the first pair that is not two hexadecimal digits or at a single
// last character. With `complete`, it tells whether the walk reached the end of the text.
QByteArray hexTextToBytes(const QString& text, bool* complete = nullptr);

// What the terminals send for a hex send box: tabs and line breaks count as blanks, and only a
// text that parses whole gives bytes (a typo sends nothing rather than a prefix). With `fault`,
// it gives the index of the first character that is not part of a pair (a character that is
// no hexadecimal digit, or a digit without its partner), or -1 when the text parses whole.
QByteArray hexSendBytes(const QString& text, int* fault = nullptr);

// The sent-bytes form of the log: every pair followed by a blank, "0A 1B ".
QString spacedHexText(const QByteArray& bytes);

// The leading part of bytesToHexText or spacedHexText that is enough for a view showing
// `characters` characters to show the same and to see that more follows, so that a flood is
// not converted whole only to be cut.
QString bytesToHexText(const QByteArray& bytes, int characters);
QString spacedHexText(const QByteArray& bytes, int characters);
