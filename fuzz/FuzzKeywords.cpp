// Keyword expansion and collapsing on arbitrary text and values: collapsing
// undoes any expansion, a second expansion replaces the first one whole, and
// no expansion adds or removes a line or touches text without keywords.
#include "FuzzInput.h"
#include "vss/vssengine.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text, then the values of two expansions (seven each).
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 15);
    const std::string& text = parts[0];
    auto context = [&parts](size_t first) {
        return vss::KeywordContext{parts[first], parts[first + 1], parts[first + 2], parts[first + 3],
                                   parts[first + 4], parts[first + 5], parts[first + 6]};
    };
    const vss::KeywordContext one = context(1), two = context(8);

    const std::string collapsed = vss::collapseKeywords(text);
    const std::string expanded = vss::expandKeywords(text, one);
    fuzz::check(vss::collapseKeywords(collapsed) == collapsed, "collapsing twice changes nothing more");
    fuzz::check(vss::collapseKeywords(expanded) == collapsed, "collapsing undoes an expansion");
    fuzz::check(vss::expandKeywords(collapsed, one) == expanded, "expanding the collapsed text is the same expansion");
    fuzz::check(vss::expandKeywords(expanded, two) == vss::expandKeywords(text, two),
                "a second expansion replaces the first one whole");
    fuzz::check(vss::expandKeywords(expanded, one) == expanded, "expanding again with the same values is a fixed point");
    auto lineEnds = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    fuzz::check(lineEnds(expanded) == lineEnds(text) && lineEnds(collapsed) == lineEnds(text),
                "keywords never add or remove a line");
    if (text.find('$') == std::string::npos)
        fuzz::check(expanded == text && collapsed == text, "text without keywords is left alone");
    return 0;
}
