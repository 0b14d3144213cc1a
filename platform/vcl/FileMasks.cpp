#include "FileMasks.h"

#include <QList>
#include <QPair>
#include <algorithm>
#include <optional>

namespace vcl {

QString foldAsciiCase(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded)
        c = foldAsciiLetter(c);
    return folded;
}

namespace {

// One mask element: a literal character, "?", "*", or a "[set]".
struct MaskToken {
    enum Kind { Literal, Any, Star, Set } kind = Literal;
    uint ch = 0;
    bool negated = false;
    QList<QPair<uint, uint>> ranges;

    bool matches(uint c) const
    {
        switch (kind) {
        case Literal:
            return c == ch;
        case Any:
            return true;
        case Set: {
            const bool inSet = std::any_of(ranges.cbegin(), ranges.cend(),
                                           [c](const auto& r) { return c >= r.first && c <= r.second; });
            return inSet != negated;
        }
        case Star:
            break;
        }
        return false;
    }
};

// Empty optional for a malformed mask (an unclosed "[").
std::optional<QList<MaskToken>> parseMask(const QList<uint>& mask)
{
    QList<MaskToken> tokens;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        MaskToken token;
        if (mask[i] == '*') {
            token.kind = MaskToken::Star;
        } else if (mask[i] == '?') {
            token.kind = MaskToken::Any;
        } else if (mask[i] == '[') {
            token.kind = MaskToken::Set;
            ++i;
            if (i < mask.size() && mask[i] == '!') {
                token.negated = true;
                ++i;
            }
            while (i < mask.size() && mask[i] != ']') {
                if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
                    token.ranges.append({mask[i], mask[i + 2]});
                    i += 3;
                } else {
                    token.ranges.append({mask[i], mask[i]});
                    ++i;
                }
            }
            if (i >= mask.size())
                return std::nullopt;
        } else {
            token.ch = mask[i];
        }
        tokens.append(token);
    }
    return tokens;
}

} // namespace

bool matchesMask(const QString& name, const QString& mask)
{
    const QList<uint> folded = foldAsciiCase(name).toUcs4();
    const auto parsed = parseMask(foldAsciiCase(mask).toUcs4());
    if (!parsed)
        return false;
    const QList<MaskToken>& tokens = *parsed;

    // Greedy match that backs up to the last "*" on a mismatch.
    qsizetype n = 0, t = 0, starToken = -1, starName = 0;
    while (n < folded.size()) {
        if (t < tokens.size() && tokens[t].kind == MaskToken::Star) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && tokens[t].matches(folded[n])) {
            ++t;
            ++n;
        } else if (starToken >= 0) {
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == MaskToken::Star)
        ++t;
    return t == tokens.size();
}

} // namespace vcl
