#pragma once
// SourceSafe's line-difference report ("Diff -Ds"), computed with libgit2's xdiff.
#include <string>
#include <string_view>

namespace ss {

struct DiffOptions {
    bool ignoreWhitespace = false; // -IW: white space (blanks, tabs, CR, FF, VT) does not count
};

// The report comparing Left with Right: "Diffing:" and "Against:" lines naming the files, a blank line,
// then one entry per differing line in file order. Line ends (LF, CR LF, a
// missing final one) never count as differences.
// Throws std::runtime_error when libgit2 fails.
std::string diffReport(std::string_view leftName, std::string_view leftText,
                       std::string_view rightName, std::string_view rightText,
                       const DiffOptions& options);

} // namespace ss
