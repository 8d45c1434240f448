/*
 * Forks and execs a program, then gathers its standard output and standard error through two pipes
 * until both reach end of file, and only then reaps the child. The argument and environment arrays
 * are built before the fork, so the child only rewires descriptors, optionally changes user, and
 * execs. Setup failures in the child come back as exit status 126 and a failed exec as 127, the
 * same way as a program's own exit code.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace
{
struct pipeEnds
{
    int read = -1;
    int write = -1;
};

pipeEnds make_Pipe()
{
    int fds[2] = {-1, -1};
    // Close-on-exec drops the original pipe ends at the exec. The copies dup2 makes on descriptors
    // 1 and 2 do not inherit the flag, so they stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        return {};
    }
    return {fds[0], fds[1]};
}

std::vector<std::string> child_Environment(const programEnvironment& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        // Compares only the part before '='. A bare "HOME" in unset has no '=', so find gives npos
        // and the whole text is the name; "HOME=/tmp" in set also matches HOME.
        const auto named = [&](const std::string& item) { return item.substr(0, item.find('=')) == name; };
        if (std::none_of(changes.unset.begin(), changes.unset.end(), named) &&
            std::none_of(changes.set.begin(), changes.set.end(), named))
        {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), changes.set.begin(), changes.set.end());
    return entries;
}

// The pointers borrow from texts, which must outlive the list and stay unmodified. The closing
// null is the end marker execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
    {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}
} // namespace

programResult run_Program(const std::string& path, const std::vector<std::string>& arguments,
                          const programEnvironment& environment)
{
    programResult result;
    pipeEnds out = make_Pipe();
    pipeEnds err = make_Pipe();
    if (out.read < 0 || err.read < 0)
    {
        return result;
    }
    std::vector<std::string> argvTexts {path};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envTexts = child_Environment(environment);
    std::vector<char*> argv = pointers(argvTexts);
    std::vector<char*> envp = pointers(envTexts);

    const char* outputFile = environment.standardOutput.empty() ? nullptr : environment.standardOutput.c_str();
    const pid_t child = fork();
    if (child == 0)
    {
        // Only async-signal-safe calls from here to the exec.
        const int in = open("/dev/null", O_RDONLY);
        // Without O_CREAT the file must already exist, and its old content is not truncated.
        const int toFile = outputFile != nullptr ? open(outputFile, O_WRONLY) : out.write;
        if (in < 0 || toFile < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(toFile, STDOUT_FILENO) < 0 ||
            dup2(err.write, STDERR_FILENO) < 0)
        {
            _exit(126);
        }
        if (environment.userId >= 0)
        {
            const auto id = static_cast<uid_t>(environment.userId);
            // Groups go first, because setuid gives up the privilege the other two calls need.
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
            {
                _exit(126);
            }
        }
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    const bool spawned = child > 0;
    // While the parent held a write end, its reads would never see end of file.
    close(out.write);
    close(err.write);
    if (spawned)
    {
        // Waiting on both pipes keeps a child from blocking on a full one while the parent reads
        // the other.
        std::array<pollfd, 2> fds {{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}}};
        std::array<std::string*, 2> sinks {&result.out, &result.err};
        int open = 2;
        while (open > 0)
        {
            if (poll(fds.data(), fds.size(), -1) < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                break;
            }
            for (size_t i = 0; i < fds.size(); ++i)
            {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                {
                    continue;
                }
                char buffer[4096];
                const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
                if (got > 0)
                {
                    sinks[i]->append(buffer, static_cast<size_t>(got));
                }
                else if (got == 0 || errno != EINTR)
                {
                    // poll skips negative descriptors, so a finished pipe stays in the array
                    // without waking the loop.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out.read);
    close(err.read);
    return result;
}
