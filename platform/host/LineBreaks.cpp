/*
 * Converts text between its own line breaks and the one-LF form, and maps offsets between the two.
 * CR LF counts as a single break throughout, so "a\r\nb" has four characters and its LF form
 * three.
 */
#include "LineBreaks.h"

#include <algorithm>

namespace host {

namespace {

// The length of the line break at i (0 when there is none).
int breakAt(const QString& text, qsizetype i)
{
    if (text[i] == QLatin1Char('\n'))
        return 1;
    if (text[i] != QLatin1Char('\r'))
        return 0;
    return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? 2 : 1;
}

} // namespace

QString lineBreakOf(const QString& text, const QString& fallback)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (const int length = breakAt(text, i))
            return text.mid(i, length);
    return fallback;
}

QString withLfBreaks(QString text)
{
    // The pairs go first; otherwise the CR and the LF of one pair would become two breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString withLineBreaks(QString lfText, const QString& lineBreak)
{
    if (lineBreak != QLatin1String("\n"))
        lfText.replace(QLatin1Char('\n'), lineBreak);
    return lfText;
}

int lfPositionOf(const QString& text, int offset)
{
    // Counted by hand: Qt 6.4's QStringView::count(QLatin1String) gives -1 when nothing matches.
    offset = std::clamp(offset, 0, static_cast<int>(text.size()));
    // Each whole CR LF before the offset takes one off: in "a\r\nb" offset 3 gives 2. Offset 2,
    // inside the pair, also gives 2.
    int position = offset;
    for (int i = 1; i < offset; ++i)
        if (text[i - 1] == QLatin1Char('\r') && text[i] == QLatin1Char('\n'))
            --position;
    return position;
}

int offsetOfLfPosition(const QString& text, int position)
{
    qsizetype offset = 0;
    // Steps over one character or one whole break at a time and stops at the text's end. In
    // "a\r\nb" position 2 goes 0, 1, 3.
    for (int lf = 0; lf < position && offset < text.size(); ++lf)
        offset += std::max(breakAt(text, offset), 1);
    return static_cast<int>(offset);
}

} // namespace host
