// The three-way merge on arbitrary texts never loses a line of either side:
// every line a side added is in the result, merged in or inside a conflict
// block; no line comes from elsewhere; a side that changed nothing yields the
// other side as it is.
#include "FuzzInput.h"
#include "vss/vssengine.h"

#include <map>

namespace {

const std::string kOurs = "<<<<<<< SourceSafe version";
const std::string kSeparator = "======= ";
const std::string kTheirs = ">>>>>>> Local version";

// Lines without their line ends and trailing CRs: a merge that moves a last
// line without a line end on ends it with LF or CR LF after any CR it has.
std::map<std::string, long> lineCounts(const std::string& text)
{
    std::map<std::string, long> counts;
    for (std::string line : fuzz::splitLines(text)) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++counts[line];
    }
    return counts;
}

long countOf(const std::map<std::string, long>& counts, const std::string& line)
{
    const auto it = counts.find(line);
    return it == counts.end() ? 0 : it->second;
}

// Whether the three marker lines of a conflict block appear, in order.
bool hasConflictBlock(const std::string& text)
{
    size_t next = 0;
    const std::string* markers[] = {&kOurs, &kSeparator, &kTheirs};
    for (const std::string& line : fuzz::linesWithoutEnds(text))
        if (next < 3 && line == *markers[next])
            ++next;
    return next == 3;
}

// Every line the side added (net, by text, line ends aside) is still in the result.
void checkKeepsAdditions(const std::map<std::string, long>& base, const std::string& side,
                         const std::map<std::string, long>& result)
{
    for (const auto& [line, count] : lineCounts(side))
        fuzz::check(countOf(result, line) >= count - countOf(base, line), "a line one side added is lost");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 3);
    const std::string &base = parts[0], &sourceSafe = parts[1], &local = parts[2];
    vss::MergeResult merged;
    try {
        merged = vss::mergeText(base, sourceSafe, local);
    } catch (const VSSError& e) {
        fuzz::check(!e.Message().empty(), "a merge error says why");
        return 0;
    }
    if (sourceSafe == base || sourceSafe == local)
        fuzz::check(!merged.conflicts && merged.text == local, "one side's change alone is taken as it is");
    if (local == base)
        fuzz::check(!merged.conflicts && merged.text == sourceSafe, "one side's change alone is taken as it is");
    if (merged.conflicts) {
        fuzz::check(hasConflictBlock(merged.text), "a conflict is marked in the text");
        fuzz::check(vss::holdsConflictMarkers(merged.text), "Check In sees the markers a conflict left");
    }

    const auto baseCounts = lineCounts(base);
    const auto resultCounts = lineCounts(merged.text);
    checkKeepsAdditions(baseCounts, sourceSafe, resultCounts);
    checkKeepsAdditions(baseCounts, local, resultCounts);
    const auto ssCounts = lineCounts(sourceSafe), localCounts = lineCounts(local);
    for (const auto& [line, count] : resultCounts)
        if (line != kOurs && line != kSeparator && line != kTheirs)
            fuzz::check(count <= countOf(baseCounts, line) + countOf(ssCounts, line) + countOf(localCounts, line),
                        "the result holds a line no text had");
    return 0;
}
