#pragma once
// SS.EXE's command line in SourceSafe's syntax: ss COMMAND [items] [-options].
// Commands and option letters are case-insensitive; option values are glued to
// their letters (-Ccomment, -Yuser,password, -V3, -O&FILE).
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ss {

// Bad command-line input; the message is shown to the user as it stands.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Answer { Ask, Yes, No };

struct CommandLine {
    std::string command; // as typed; see matchingCommands
    std::vector<std::string> items;

    std::optional<std::string> comment; // -Ctext, -C@FILE; empty for -C-
    std::optional<std::string> user;    // -Yuser[,password]
    std::optional<std::string> password; // none for -Yuser: SSPWD gives it
    bool noQuestions = false;           // -I- (-I-Y / -I-N also answer)
    Answer answer = Answer::Ask;
    bool ignoreWhitespace = false;      // -IW
    bool noLocalCopy = false;           // -G-
    std::string localFolder;            // -GLFOLDER
    bool recursive = false;             // -R
    std::optional<int> version;         // -Vn
    std::string versionLabel;           // -VLlabel
    std::optional<std::string> label;   // -Llabel; empty for -L-
    bool keepCheckedOut = false;        // -K
    bool suppressOutput = false;        // -O-
    std::vector<std::string> outputFiles; // -O&FILE, -O@FILE, -OFILE
    bool help = false;                  // -?, -H, --help
};

// Splits the arguments after the program name. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The name among Names that Typed spells (ignoring case), else every name it
// is a prefix of.
std::vector<std::string> matchingCommands(std::string_view typed, const std::vector<std::string>& names);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace ss
