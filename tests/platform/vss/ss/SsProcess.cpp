/*
 * Starts a program with fork and execv on three pipes and returns its exit code and collected
 * output. The parent writes the whole input and closes that pipe, then polls both outputs until
 * each has ended, and only then reaps the child. Reading the two together keeps a child that fills
 * one pipe from stalling while the other is awaited.
 */
#include "SsProcess.h"

#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sstest {

std::filesystem::path programFolder()
{
    return fs::path(std::getenv("QVN_BUILD_DIR")) / "vss" / "win32";
}

namespace {

// One read of at most 4096 bytes per call. End of file and a read error both clear the flag, which
// takes the descriptor out of the poll loop.
void drain(int fd, std::string& into, bool& open)
{
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, static_cast<size_t>(n));
    else
        open = false;
}

} // namespace

Result runProgram(const std::string& program, const Run& run)
{
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err))
        throw std::runtime_error("pipe failed");
    const std::string path =
        fs::path(program).is_absolute() ? program : (programFolder() / program).string();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The copies on 0, 1 and 2 remain. A child still holding in[1] would never see the end of
        // its own input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        for (const auto& [name, value] : run.env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : run.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!run.input.empty() &&
        ::write(in[1], run.input.data(), run.input.size()) != ssize_t(run.input.size()))
        throw std::runtime_error("writing standard input failed");
    ::close(in[1]);

    Result result;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        // poll skips a negative descriptor and reports no events for it, so an ended output no
        // longer wakes the loop.
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[0].revents)
            drain(out[0], result.out, outOpen);
        if (fds[1].revents)
            drain(err[0], result.err, errOpen);
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1; one whose execv failed gives 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace sstest
