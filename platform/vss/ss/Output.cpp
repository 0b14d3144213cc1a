#include "Output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace ss {

Output::Output(const CommandLine& line) : m_line(line) {}

void Output::write(std::string_view text) { m_text.append(text); }

void Output::line(std::string_view text)
{
    m_text.append(text);
    m_text.push_back('\n');
}

void Output::finish()
{
    if (m_line.suppressOutput)
        return;
    if (m_line.outputFiles.empty()) {
        std::fwrite(m_text.data(), 1, m_text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    std::vector<fs::path> written;
    for (const std::string& name : m_line.outputFiles) {
        std::error_code ec;
        fs::path target = fs::weakly_canonical(fs::absolute(name, ec), ec);
        if (ec)
            target = name;
        bool seen = false;
        for (const fs::path& done : written)
            seen = seen || done == target;
        if (seen)
            continue;
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        out.close();
        if (!out)
            throw std::runtime_error("Cannot write to " + name);
        written.push_back(target);
    }
}

} // namespace ss
