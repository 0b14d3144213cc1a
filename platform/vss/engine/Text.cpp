// Text services of the engine: keywords, file masks, item names, merging.
#include "vssengine.h"
#include "EngineUtil.h"

#include <git2.h>

#include <cctype>
#include <functional>
#include <mutex>

namespace vss {

namespace {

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
        if (text.compare(dollar + 1, 11, "NoKeywords:") == 0) {
            out.append(text, dollar, std::string::npos);
            return out;
        }
        bool matched = false;
        for (const char* keyword : Keywords) {
            const std::string name = keyword;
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
            while (close != std::string::npos && text[close] == '$' && close + 1 < text.size() && text[close + 1] == '/')
                close = text.find_first_of("$\n", close + 1);
            if (close == std::string::npos || text[close] != '$')
                break;
            // A value never holds what would end or hide the keyword.
            std::string v = value(name);
            for (std::size_t i = 0; i < v.size(); ++i)
                if ((v[i] == '$' && (i + 1 >= v.size() || v[i + 1] != '/')) || v[i] == '\r' || v[i] == '\n')
                    v[i] = ' ';
            v = trim(v);
            out += "$" + name + colons + " " + (v.empty() ? "" : v + " ") + "$";
            pos = close + 1;
            matched = true;
            break;
        }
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
        if (k == "History") return c.history;
        if (k == "Modtime") return c.modtime;
        if (k == "Revision") return c.revision;
        if (k == "JustDate") return c.justDate;
        return {};
    });
}

std::string collapseKeywords(const std::string& text)
{
    return rewriteKeywords(text, [](const std::string&) { return std::string(); });
}

bool matchesMask(const std::string& name, const std::string& mask)
{
    const std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t n, std::size_t m) -> bool {
        while (m < mask.size()) {
            const char mc = mask[m];
            if (mc == '*') {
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
                if (close == std::string::npos)
                    return false;
                bool found = false;
                for (std::size_t k = m + 1; k < close; ++k) {
                    const char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(mask[k])));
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
        return n == name.size();
    };
    return match(0, 0);
}

bool isValidItemName(const std::string& name)
{
    // Longer names than file systems take could never be fetched.
    if (name.empty() || name.size() > MaxItemNameBytes || name == "." || name == ".." || trim(name).empty())
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    return true;
}

MergeResult mergeText(const std::string& base, const std::string& sourceSafe, const std::string& local)
{
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });

    git_merge_file_input ancestor = GIT_MERGE_FILE_INPUT_INIT;
    git_merge_file_input ours = GIT_MERGE_FILE_INPUT_INIT;
    git_merge_file_input theirs = GIT_MERGE_FILE_INPUT_INIT;
    ancestor.ptr = base.data();
    ancestor.size = base.size();
    ours.ptr = sourceSafe.data();
    ours.size = sourceSafe.size();
    theirs.ptr = local.data();
    theirs.size = local.size();
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    options.our_label = "SourceSafe version";
    options.their_label = "Local version";
    options.flags = GIT_MERGE_FILE_STYLE_MERGE;
    git_merge_file_result result{};
    if (git_merge_file(&result, &ancestor, &ours, &theirs, &options) != 0) {
        const git_error* error = git_error_last();
        throw VSSError(VSS_E_FAIL, std::string("The files could not be merged: ") + (error ? error->message : ""));
    }
    MergeResult merged;
    merged.conflicts = !result.automergeable;
    merged.text.assign(result.ptr ? result.ptr : "", result.len);
    git_merge_file_result_free(&result);
    if (merged.conflicts) {
        // The separator line carries one trailing blank.
        std::string fixed;
        std::size_t pos = 0;
        while (pos < merged.text.size()) {
            auto end = merged.text.find('\n', pos);
            const bool last = end == std::string::npos;
            std::string line = merged.text.substr(pos, last ? std::string::npos : end - pos);
            const bool cr = !line.empty() && line.back() == '\r';
            if (cr)
                line.pop_back();
            if (line == "=======")
                line += " ";
            fixed += line + (cr ? "\r" : "") + (last ? "" : "\n");
            pos = last ? merged.text.size() : end + 1;
        }
        merged.text = fixed;
    }
    return merged;
}

} // namespace vss
