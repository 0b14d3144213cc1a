#pragma once
// Where a command's output goes: standard output, or the files of -O&/-O@/-O
// (each distinct file written once), or nowhere with -O-.
#include <string>
#include <string_view>

#include "CommandLine.h"

namespace ss {

class Output {
public:
    explicit Output(const CommandLine& line);

    void write(std::string_view text);
    void line(std::string_view text);
    bool empty() const { return m_text.empty(); }

    // Delivers everything written. Throws std::runtime_error when a file can't be written.
    void finish();

private:
    const CommandLine& m_line;
    std::string m_text;
};

} // namespace ss
