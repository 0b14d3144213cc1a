// A small program the platform/win tests start as a child; it links nothing,
// so it starts at once. Its arguments are commands run in order:
//   exit K            end with exit code K
//   raise SIG         end by that signal
//   sleep MS          sleep
//   read              read standard input until it ends
//   spinread          busy-wait on standard input (never asleep) until it ends
//   spin MS           stay busy for MS milliseconds
//   touch FILE        create FILE
//   env NAME FILE     write the variable's value (or "<unset>") to FILE
//   argsto FILE       write every argument after FILE to FILE, each ended by NUL
//   pwd FILE          write the working folder to FILE
//   waitfor FILE      poll until FILE exists (exit code 122 after 20 s)

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void writeFile(const char* path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const char* path)
{
    return ::access(path, F_OK) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace std::chrono;
    for (int i = 1; i < argc; ++i) {
        const std::string cmd = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing operand of %s\n", cmd.c_str());
                std::exit(120);
            }
            return argv[++i];
        };
        if (cmd == "exit") {
            return std::atoi(next());
        } else if (cmd == "raise") {
            std::raise(std::atoi(next()));
        } else if (cmd == "sleep") {
            std::this_thread::sleep_for(milliseconds(std::atoi(next())));
        } else if (cmd == "read") {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
        } else if (cmd == "spinread") {
            ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) != 0) {
            }
        } else if (cmd == "spin") {
            const auto end = steady_clock::now() + milliseconds(std::atoi(next()));
            while (steady_clock::now() < end) {
            }
        } else if (cmd == "touch") {
            writeFile(next(), "");
        } else if (cmd == "env") {
            const char* value = std::getenv(next());
            writeFile(next(), value ? value : "<unset>");
        } else if (cmd == "argsto") {
            const char* file = next();
            std::string text;
            while (i + 1 < argc)
                text += std::string(argv[++i]) + '\0';
            writeFile(file, text);
        } else if (cmd == "pwd") {
            char buffer[4096];
            writeFile(next(), ::getcwd(buffer, sizeof buffer) ? buffer : "");
        } else if (cmd == "waitfor") {
            // Bounded, so a failing test never leaves this behind for long.
            const char* file = next();
            const auto end = steady_clock::now() + seconds(20);
            while (!exists(file)) {
                if (steady_clock::now() > end)
                    return 122;
                std::this_thread::sleep_for(milliseconds(5));
            }
        } else {
            std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
            return 121;
        }
    }
    return 0;
}
