#pragma once
// Line breaks of text files. An editor document holds one LF per break; a
// file keeps its own style (CR LF, LF or CR) when it is written back.
#include <QString>

namespace host {

// The text's first line break ("\r\n", "\n" or "\r"), or fallback when it has none.
QString lineBreakOf(const QString& text, const QString& fallback);
// Every line break of the text as one LF.
QString withLfBreaks(QString text);
// The LF breaks of the text as lineBreak.
QString withLineBreaks(QString lfText, const QString& lineBreak);

// Offsets in a text with any line breaks against positions in its LF form
// (where every break is one character). An offset inside a CR LF pair
// counts as after the break.
int lfPositionOf(const QString& text, int offset);
int offsetOfLfPosition(const QString& text, int position);

} // namespace host
