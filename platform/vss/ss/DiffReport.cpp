#include "DiffReport.h"

#include "vss/vssengine.h"

#include <git2.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace ss {

namespace {

struct Line {
    int number;
    std::string_view text;
};

// Entries are laid out in columns: the line number right-aligned in six
// places, two blanks, the word padded to eight, then the text; a change's
// "To:" line puts its text in the same column.
constexpr int kTextColumn = 16;

void appendEntry(std::string& out, int number, const char* word, std::string_view text)
{
    char head[32];
    int n = text.empty() ? std::snprintf(head, sizeof head, "%6d  %s", number, word)
                         : std::snprintf(head, sizeof head, "%6d  %-8s", number, word);
    out.append(head, static_cast<size_t>(n));
    out.append(text);
    out.push_back('\n');
}

void appendTo(std::string& out, std::string_view text)
{
    out.append(kTextColumn - 8, ' ');
    out.append(text.empty() ? "To:" : "To:     ");
    out.append(text);
    out.push_back('\n');
}

// One run of removed lines followed by added lines, with no common line between.
class RunCollector {
public:
    explicit RunCollector(std::string& out) : m_out(out) {}

    void add(char origin, const git_diff_line& line)
    {
        std::string_view text(line.content, line.content_len);
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (origin == GIT_DIFF_LINE_DELETION) {
            if (!m_added.empty())
                flush();
            m_removed.push_back({line.old_lineno, text});
        } else if (origin == GIT_DIFF_LINE_ADDITION) {
            m_added.push_back({line.new_lineno, text});
        }
    }

    // The first min(d, i) lines are changes, the surplus inserts or deletes.
    void flush()
    {
        size_t changes = std::min(m_removed.size(), m_added.size());
        for (size_t k = 0; k < changes; ++k) {
            appendEntry(m_out, m_removed[k].number, "Change:", m_removed[k].text);
            appendTo(m_out, m_added[k].text);
        }
        for (size_t k = changes; k < m_added.size(); ++k)
            appendEntry(m_out, m_added[k].number, "Ins:", m_added[k].text);
        for (size_t k = changes; k < m_removed.size(); ++k)
            appendEntry(m_out, m_removed[k].number, "Del:", m_removed[k].text);
        m_removed.clear();
        m_added.clear();
    }

private:
    std::string& m_out;
    std::vector<Line> m_removed;
    std::vector<Line> m_added;
};

int onHunk(const git_diff_delta*, const git_diff_hunk*, void* payload)
{
    static_cast<RunCollector*>(payload)->flush();
    return 0;
}

int onLine(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload)
{
    static_cast<RunCollector*>(payload)->add(line->origin, *line);
    return 0;
}

struct LibGit2 {
    LibGit2() { git_libgit2_init(); }
    ~LibGit2() { git_libgit2_shutdown(); }
};

} // namespace

std::string diffReport(std::string_view leftName, std::string_view leftText,
                       std::string_view rightName, std::string_view rightText,
                       const DiffOptions& options)
{
    std::string report;
    report.append("Diffing: ").append(leftName).push_back('\n');
    report.append("Against: ").append(rightName).push_back('\n');
    report.push_back('\n');

    std::string leftStorage, rightStorage;
    const std::string_view left = vss::comparableText(leftText, leftStorage);
    const std::string_view right = vss::comparableText(rightText, rightStorage);

    if (left == right)
        return report;

    static LibGit2 libgit2;
    git_diff_options diffOptions = GIT_DIFF_OPTIONS_INIT;
    diffOptions.context_lines = 0;
    diffOptions.interhunk_lines = 0;
    diffOptions.flags = GIT_DIFF_FORCE_TEXT;
    if (options.ignoreWhitespace)
        diffOptions.flags |= GIT_DIFF_IGNORE_WHITESPACE;

    RunCollector runs(report);
    int rc = git_diff_buffers(left.data(), left.size(), nullptr, right.data(), right.size(),
                              nullptr, &diffOptions, nullptr, nullptr, onHunk, onLine, &runs);
    if (rc < 0) {
        const git_error* error = git_error_last();
        throw std::runtime_error(std::string("Cannot compare the files - ") +
                                 (error && error->message ? error->message : "unknown error"));
    }
    runs.flush();
    return report;
}

} // namespace ss
