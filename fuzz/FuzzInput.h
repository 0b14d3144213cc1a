#pragma once
// Splitting one fuzz input into the several texts a target needs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz {

// The input cut at each NUL byte into at most `count` parts; the last part keeps
// any further NULs. Missing parts are empty, so every input gives `count` parts.
inline std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> parts(count);
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t nul = i + 1 < count ? input.find('\0', start) : std::string::npos;
        if (nul == std::string::npos) {
            parts[i] = input.substr(start);
            break;
        }
        parts[i] = input.substr(start, nul - start);
        start = nul + 1;
    }
    return parts;
}

// The lines of a text as a reader of lines sees them: cut at LF, the LF not
// part of the line, no line after a final LF.
inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines without their line ends (LF or CR LF; a CR not followed by LF is
// text), as the stand-in compares texts.
inline std::vector<std::string> linesWithoutEnds(const std::string& text)
{
    std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool ended = i + 1 < lines.size() || text.back() == '\n';
        if (ended && !lines[i].empty() && lines[i].back() == '\r')
            lines[i].pop_back();
    }
    return lines;
}

// Stops the run, naming the property that does not hold.
inline void check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", property);
        __builtin_trap();
    }
}

} // namespace fuzz
