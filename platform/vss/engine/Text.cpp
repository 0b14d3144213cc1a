// Text services of the engine: keywords, file masks, item names, merging.
#include "vss/vssengine.h"
#include "EngineUtil.h"

#include <git2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>

namespace vss {

namespace {

// Turns keyword fields in file text into values and back, matches names against masks, checks item
// names, compares contents and performs three-way merges. Expanding and collapsing share one
// scanner and differ just in the callback that supplies the value. Comparison brings both texts to
// one line-ending form before looking at them. A merge escapes its three inputs, runs libgit2,
// unescapes the result and then rewrites the conflict markers, in that order. Apart from the
// one-time libgit2 start-up, no state is kept between calls.
const char* const Keywords[] = {"Archive", "Author", "Date", "Header", "History", "Modtime", "Revision", "JustDate"};

// Rewrites every "$K: ... $" and "$K:: ... $" (closing "$" on the same line)
// with Value(K); "$NoKeywords: $" leaves the rest of the text alone.
std::string rewriteKeywords(const std::string& text, const std::function<std::string(const std::string&)>& value)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto dollar = text.find('$', pos);
        if (dollar == std::string::npos)
            break;
        out.append(text, pos, dollar - pos);
        // Everything from this "$" to the end is copied as it stands, while keywords before it
        // have already been rewritten.
        if (text.compare(dollar + 1, 11, "NoKeywords:") == 0) {
            out.append(text, dollar, std::string::npos);
            return out;
        }
        bool matched = false;
        for (const char* keyword : Keywords) {
            const std::string name = keyword;
            // The colon must follow the name directly, so "$Dates: $" is not taken for "Date". The
            // length test comes first because it guards the index that follows it.
            if (text.compare(dollar + 1, name.size(), name) != 0 || dollar + 1 + name.size() >= text.size()
                || text[dollar + 1 + name.size()] != ':')
                continue;
            std::size_t bodyStart = dollar + 2 + name.size();
            std::string colons = ":";
            if (bodyStart < text.size() && text[bodyStart] == ':') {
                colons = "::";
                ++bodyStart;
            }
            // Expanded values may hold SourceSafe paths ("$/..."): a "$"
            // followed by "/" does not close the keyword.
            auto close = text.find_first_of("$\n", bodyStart);
            // For "$Archive: $/proj/a.c $" the search passes over the "$" before "/proj" and stops
            // at the last one. Without this, a second expansion would leave the tail of the old
            // path in the text.
            while (close != std::string::npos && text[close] == '$' && close + 1 < text.size() && text[close + 1] == '/')
                close = text.find_first_of("$\n", close + 1);
            if (close == std::string::npos || text[close] != '$')
                break;
            // A value never holds what would end or hide the keyword.
            std::string v = value(name);
            // The test mirrors the closing search above: "$/" stays, while any other "$" and each
            // line break becomes a blank. Otherwise a later pass could not find the true end of
            // the field.
            for (std::size_t i = 0; i < v.size(); ++i)
                if ((v[i] == '$' && (i + 1 >= v.size() || v[i + 1] != '/')) || v[i] == '\r' || v[i] == '\n')
                    v[i] = ' ';
            v = trim(v);
            // An empty value gives "$Date: $", with one blank and not two; a value gives "$Date: v
            // $". The single or double colon is kept as found.
            out += "$" + name + colons + " " + (v.empty() ? "" : v + " ") + "$";
            // Resuming after the closing "$" keeps it from being read as the opening of another
            // keyword.
            pos = close + 1;
            matched = true;
            break;
        }
        // Just the "$" is copied, so a later one on the same line can still open a keyword: in "$5
        // $Date: $" the second "$" matches.
        if (!matched) {
            out += '$';
            pos = dollar + 1;
        }
    }
    if (pos < text.size())
        out.append(text, pos, std::string::npos);
    return out;
}

} // namespace

std::string expandKeywords(const std::string& text, const KeywordContext& c)
{
    return rewriteKeywords(text, [&](const std::string& k) -> std::string {
        if (k == "Archive") return c.archive;
        if (k == "Author") return c.author;
        if (k == "Date") return c.date;
        if (k == "Header") return c.archive + " " + c.revision + " " + c.date + " " + c.author;
        // A history of several lines ends up on one line, since rewriteKeywords turns its line
        // breaks into blanks.
        if (k == "History") return c.history;
        if (k == "Modtime") return c.modtime;
        if (k == "Revision") return c.revision;
        if (k == "JustDate") return c.justDate;
        return {};
    });
}

std::string collapseKeywords(const std::string& text)
{
    // An empty value reduces "$Revision: 4 $" to "$Revision: $", so texts differing just in
    // expanded values become equal.
    return rewriteKeywords(text, [](const std::string&) { return std::string(); });
}

// Case is ignored byte by byte through tolower. The mask must cover the whole name, so an empty
// mask matches just an empty name.
bool matchesMask(const std::string& name, const std::string& mask)
{
    const std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t n, std::size_t m) -> bool {
        while (m < mask.size()) {
            const char mc = mask[m];
            if (mc == '*') {
                // Each possible length for "*" is tried, from nothing up to the whole rest, hence
                // "<=". For "*.c" and "a.c", k = 0 fails on "." against "a" and k = 1 succeeds.
                for (std::size_t k = n; k <= name.size(); ++k)
                    if (match(k, m + 1))
                        return true;
                return false;
            }
            if (n >= name.size())
                return false;
            const char nc = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
            if (mc == '[') {
                const auto close = mask.find(']', m + 1);
                // A "[" without its "]" makes the match fail; it is not read as a literal bracket.
                if (close == std::string::npos)
                    return false;
                bool found = false;
                for (std::size_t k = m + 1; k < close; ++k) {
                    const char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(mask[k])));
                    // A range needs a character on both sides of "-" inside the brackets. "[a-c]"
                    // accepts "b", but in "[a-]" the "-" is the last character and stands for
                    // itself.
                    if (k + 2 < close && mask[k + 1] == '-') {
                        const char hi = static_cast<char>(std::tolower(static_cast<unsigned char>(mask[k + 2])));
                        found = found || (nc >= lo && nc <= hi);
                        k += 2;
                    } else {
                        found = found || nc == lo;
                    }
                }
                if (!found)
                    return false;
                m = close + 1;
                ++n;
                continue;
            }
            if (mc != '?' && static_cast<char>(std::tolower(static_cast<unsigned char>(mc))) != nc)
                return false;
            ++m;
            ++n;
        }
        // The mask is used up here, so leftover characters in the name mean no match.
        return n == name.size();
    };
    return match(0, 0);
}

// The result views either the argument or the storage, so both must outlive it. Text already in
// the common form is returned without a copy.
std::string_view comparableText(std::string_view text, std::string& storage)
{
    const bool hasCrLf = text.find("\r\n") != std::string_view::npos;
    if (!hasCrLf && (text.empty() || text.back() == '\n'))
        return text;
    storage.clear();
    storage.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Just the "\r" directly before "\n" is dropped: "a\r\nb" becomes "a\nb\n", while a lone
        // "\r" stays and still counts as a difference.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        storage.push_back(text[i]);
    }
    // Empty text gets no line end, so an empty file and one holding a single line break still
    // differ.
    if (!storage.empty() && storage.back() != '\n')
        storage.push_back('\n');
    return storage;
}

bool contentsDiffer(const Bytes& a, const Bytes& b, bool binary)
{
    if (binary || a == b)
        return a != b;
    // Both views are alive during the comparison, so each side needs its own buffer.
    std::string storageA, storageB;
    const std::string_view textA(reinterpret_cast<const char*>(a.data()), a.size());
    const std::string_view textB(reinterpret_cast<const char*>(b.data()), b.size());
    return comparableText(textA, storageA) != comparableText(textB, storageB);
}

bool isValidItemName(const std::string& name)
{
    // Longer names than file systems take could never be fetched.
    if (name.empty() || name.size() > MaxItemNameBytes || name == "." || name == ".." || trim(name).empty())
        return false;
    // The unsigned type matters: as signed values, UTF-8 bytes from 0x80 up would be negative and
    // fail the test against 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    return true;
}

namespace {

// The longest run of one marker character ('<', '=' or '>') that starts a line.
std::size_t longestMarkerRun(const std::string& text)
{
    std::size_t longest = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        std::size_t run = 0;
        if (c == '<' || c == '=' || c == '>')
            while (pos + run < text.size() && text[pos + run] == c)
                ++run;
        // Just the run at the line start counts; for "<<<<<<<<" followed by a line "==" the result
        // is 8.
        longest = std::max(longest, run);
        const auto end = text.find('\n', pos);
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return longest;
}

// libgit2 takes a text holding control characters (a DOS file's closing
// Ctrl-Z is enough) or starting like a UTF-16 mark for binary and will not
// merge it. Around the merge such bytes are written as two printable ones, so
// lines are equal exactly when they were and no marker character appears.
constexpr char MergeEscape = '\xFF';

// Returns the second byte of the escape pair, or 0 when the byte needs none. Ctrl-Z (0x1A) gives
// "Z" (0x5A). Shifted control characters start at 0x40, so they meet neither "?", "!" and "#" nor
// the markers. Tab through carriage return pass unchanged, which keeps the line structure.
char escapedByte(unsigned char c)
{
    if (c < 0x20 && !(c >= '\t' && c <= '\r'))
        return static_cast<char>(c + 0x40);
    switch (c) {
    case 0x7F: return '?';
    // The escape byte 0xFF is itself escaped, so in escaped text it can do nothing but open a
    // pair.
    case 0xFE: return '!';
    case 0xFF: return '#';
    default: return 0;
    }
}

std::string escapedForMerge(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const char escaped = escapedByte(static_cast<unsigned char>(c))) {
            out += MergeEscape;
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescapedAfterMerge(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone escape byte at the very end has no partner and is copied, which also keeps the
        // read of the next byte in range.
        if (text[i] != MergeEscape || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char escaped = text[++i];
        out += escaped == '?' ? '\x7F' : escaped == '!' ? '\xFE' : escaped == '#' ? '\xFF' : static_cast<char>(escaped - 0x40);
    }
    return out;
}

} // namespace

MergeResult mergeText(const std::string& base, const std::string& sourceSafe, const std::string& local)
{
    static std::once_flag once;
    // libgit2 must be initialised before its first use; call_once keeps concurrent first merges
    // from racing.
    std::call_once(once, [] { git_libgit2_init(); });

    git_merge_file_input ancestor = GIT_MERGE_FILE_INPUT_INIT;
    git_merge_file_input ours = GIT_MERGE_FILE_INPUT_INIT;
    git_merge_file_input theirs = GIT_MERGE_FILE_INPUT_INIT;
    // The merge inputs below hold bare pointers into these strings, which therefore must live
    // until git_merge_file returns.
    const std::string baseText = escapedForMerge(base), sourceSafeText = escapedForMerge(sourceSafe),
                      localText = escapedForMerge(local);
    ancestor.ptr = baseText.data();
    ancestor.size = baseText.size();
    ours.ptr = sourceSafeText.data();
    ours.size = sourceSafeText.size();
    theirs.ptr = localText.data();
    theirs.size = localText.size();
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    options.our_label = "SourceSafe version";
    options.their_label = "Local version";
    options.flags = GIT_MERGE_FILE_STYLE_MERGE;
    // Markers longer than any run in the texts can only be the merge's own;
    // they become SourceSafe's seven-character markers below.
    constexpr std::size_t SourceSafeMarkerSize = 7;
    // The extra one makes the markers longer than any run in the inputs. A local line of seven "="
    // gives size 8, so that line cannot equal the merge's separator.
    const std::size_t markerSize =
        std::max({SourceSafeMarkerSize, longestMarkerRun(base) + 1, longestMarkerRun(sourceSafe) + 1,
                  longestMarkerRun(local) + 1});
    // The option is a 16-bit field; a larger size would be cut by the cast and could again match a
    // line of the text.
    if (markerSize > 0xffff)
        throw VSSError(VSS_E_FAIL, "The files could not be merged: a line holds too long a run of merge markers");
    options.marker_size = static_cast<unsigned short>(markerSize);
    git_merge_file_result result{};
    if (git_merge_file(&result, &ancestor, &ours, &theirs, &options) != 0) {
        const git_error* error = git_error_last();
        throw VSSError(VSS_E_FAIL, std::string("The files could not be merged: ") + (error ? error->message : ""));
    }
    MergeResult merged;
    merged.conflicts = !result.automergeable;
    // The length is passed explicitly and the text is copied out, so it stays valid after the
    // result is freed.
    merged.text = unescapedAfterMerge(std::string(result.ptr ? result.ptr : "", result.len));
    git_merge_file_result_free(&result);
    if (merged.conflicts) {
        // The separator line carries one trailing blank; no other line changes.
        const std::string open = std::string(markerSize, '<') + " SourceSafe version";
        const std::string separator(markerSize, '=');
        const std::string close = std::string(markerSize, '>') + " Local version";
        std::string fixed;
        std::size_t pos = 0;
        while (pos < merged.text.size()) {
            auto end = merged.text.find('\n', pos);
            const bool last = end == std::string::npos;
            std::string line = merged.text.substr(pos, last ? std::string::npos : end - pos);
            // A "\r" is set aside for the comparison and put back afterwards, so markers are
            // recognised in CRLF text and line endings survive.
            const bool cr = !line.empty() && line.back() == '\r';
            if (cr)
                line.pop_back();
            // Whole lines are compared at the enlarged size, so shorter marker lines that came
            // from the inputs pass through as they are.
            if (line == open)
                line = "<<<<<<< SourceSafe version";
            else if (line == separator)
                line = "======= ";
            else if (line == close)
                line = ">>>>>>> Local version";
            fixed += line + (cr ? "\r" : "") + (last ? "" : "\n");
            pos = last ? merged.text.size() : end + 1;
        }
        merged.text = fixed;
    }
    return merged;
}

// The three markers must start lines in this order, with any lines between them. Each line
// advances at most one step, and a row of "=" alone is not enough.
bool holdsConflictMarkers(const std::string& text)
{
    static const char* const Markers[] = {"<<<<<<< SourceSafe version", "=======", ">>>>>>> Local version"};
    std::size_t next = 0;
    for (std::size_t pos = 0; pos < text.size() && next < 3;) {
        // Comparing just the start of the line accepts the separator with its trailing blank as
        // well as lines ending in "\r".
        if (text.compare(pos, std::strlen(Markers[next]), Markers[next]) == 0)
            ++next;
        const auto end = text.find('\n', pos);
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return next == 3;
}

} // namespace vss
