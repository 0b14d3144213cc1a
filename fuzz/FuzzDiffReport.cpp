// The Diff report on arbitrary texts, read back: applying its entries to the
// left file's lines gives exactly the right file's lines (ignoring white space
// in the lines it calls equal under -IW), every line it quotes is the
// line of that file at that number, and equal texts give no entries.
#include "ss/DiffReport.h"
#include "FuzzInput.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace {

// What -IW compares: the line without white space (blanks, tabs, CR, FF, VT).
std::string withoutWhiteSpace(std::string text)
{
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return text;
}

struct Entry {
    int number = 0;
    std::string word; // "Change:", "Ins:", "Del:"
    std::string text;
    std::string to;   // Change: the right file's line
};

// "%6d  WORD    text": the number, two blanks, the word padded to eight
// places when a text follows; a change is followed by "        To:     text".
bool readEntryText(std::string_view rest, std::string_view word, std::string& text)
{
    if (rest == word) {
        text.clear();
        return true;
    }
    if (rest.size() <= 8 || rest.substr(0, word.size()) != word
        || rest.substr(word.size(), 8 - word.size()) != std::string(8 - word.size(), ' '))
        return false;
    text = std::string(rest.substr(8));
    return true;
}

std::vector<Entry> readEntries(const std::string& report, const std::string& header)
{
    fuzz::check(report.compare(0, header.size(), header) == 0, "the report starts with the files it compares");
    const std::vector<std::string> lines = fuzz::splitLines(report.substr(header.size()));
    std::vector<Entry> entries;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t digits = line.find_first_not_of(' ');
        fuzz::check(digits != std::string::npos, "an entry line is not blank");
        Entry entry;
        const char* begin = line.data() + digits;
        const auto [end, ec] = std::from_chars(begin, line.data() + line.size(), entry.number);
        fuzz::check(ec == std::errc() && end != begin && entry.number >= 1, "an entry starts with a line number");
        const size_t head = static_cast<size_t>(end - line.data());
        fuzz::check(head >= 6 && line.compare(head, 2, "  ") == 0, "the number is right-aligned in six places");
        const std::string_view rest = std::string_view(line).substr(head + 2);
        bool known = false;
        for (const char* word : {"Change:", "Ins:", "Del:"})
            if (readEntryText(rest, word, entry.text)) {
                entry.word = word;
                known = true;
                break;
            }
        fuzz::check(known, "an entry is Change:, Ins: or Del:");
        if (entry.word == "Change:") {
            fuzz::check(i + 1 < lines.size(), "a change has its To: line");
            const std::string& to = lines[++i];
            const std::string prefix(8, ' ');
            fuzz::check(to.compare(0, 8, prefix) == 0, "the To: line is indented");
            fuzz::check(readEntryText(std::string_view(to).substr(8), "To:", entry.to), "the To: line follows a change");
        }
        entries.push_back(entry);
    }
    return entries;
}

// The right file rebuilt from the left one and the entries.
std::vector<std::string> applyEntries(const std::vector<std::string>& left, const std::vector<Entry>& entries)
{
    std::vector<std::string> right;
    size_t used = 0; // left lines consumed
    auto copyUpTo = [&](size_t leftLines) {
        fuzz::check(used <= leftLines && leftLines <= left.size(), "entries are in file order, within the file");
        while (used < leftLines)
            right.push_back(left[used++]);
    };
    for (const Entry& entry : entries) {
        const size_t number = static_cast<size_t>(entry.number);
        if (entry.word == "Ins:") {
            fuzz::check(right.size() <= number - 1, "inserts are in file order");
            while (right.size() < number - 1) {
                fuzz::check(used < left.size(), "an insert lies within the right file");
                right.push_back(left[used++]);
            }
            right.push_back(entry.text);
            continue;
        }
        copyUpTo(number - 1);
        fuzz::check(used < left.size() && left[used] == entry.text, "a change or delete quotes the left line");
        ++used;
        if (entry.word == "Change:")
            right.push_back(entry.to);
    }
    copyUpTo(left.size());
    return right;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Option letters, then the two texts.
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 3);
    ss::DiffOptions options;
    options.ignoreWhitespace = parts[0].find('w') != std::string::npos;
    const std::string header = "Diffing: left\nAgainst: right\n\n";
    std::string report;
    try {
        report = ss::diffReport("left", parts[1], "right", parts[2], options);
    } catch (const std::runtime_error& e) {
        fuzz::check(std::string_view(e.what()).starts_with("Cannot compare the files - "), "a failure says so");
        return 0;
    }
    const std::vector<std::string> left = fuzz::linesWithoutEnds(parts[1]), right = fuzz::linesWithoutEnds(parts[2]);
    const std::vector<std::string> rebuilt = applyEntries(left, readEntries(report, header));
    fuzz::check(rebuilt.size() == right.size(), "the entries account for every line of both files");
    for (size_t i = 0; i < right.size(); ++i)
        fuzz::check(options.ignoreWhitespace ? withoutWhiteSpace(rebuilt[i]) == withoutWhiteSpace(right[i]) : rebuilt[i] == right[i],
                    "the lines the report leaves alone are the same in both files");
    if (left == right)
        fuzz::check(report == header, "equal files give no entries");
    return 0;
}
