/*
 * Runs a program as a child, collects what it writes to standard output and reports how it ended.
 * The constructor spawns it with a pipe as its output; readSome moves bytes from the pipe to
 * m_output, and waitForLine and wait both call it while they wait. Nothing drains the pipe between
 * those calls, so a child that fills it blocks until one of them runs. Once m_status is set the
 * child has been reaped, and its pid is neither signalled nor waited for again.
 */
#include "Support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kit::test {

namespace {
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& environment)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : environment) {
        if (value)
            env[key] = *value;
        else
            env.erase(key);
    }
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env)
        envStrings.push_back(key + "=" + value);
    // These point into the strings' own buffers, so envStrings and argCopy must be complete first
    // and stay unchanged until the spawn.
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec drops both pipe ends in the child; the copy made on its standard output does
    // not inherit the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return;
    }
    m_pid = pid;
    m_out = pipeFds[0];
    ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess()
{
    // Killing first keeps the blocking waitpid short, and reaping leaves no zombie.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0)
        ::close(m_out);
}

void ChildProcess::signal(int sig)
{
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, sig);
}

// True means bytes were appended, so callers can loop on it. False covers a timeout, an error and
// the end of output; after the end m_out is -1.
bool ChildProcess::readSome(double seconds)
{
    if (m_out < 0)
        return false;
    pollfd p {m_out, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(seconds * 1000));
    if (ready <= 0)
        return false;
    char buffer[4096];
    ssize_t n = ::read(m_out, buffer, sizeof buffer);
    if (n > 0) {
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n == 0) { // the child closed its output
        ::close(m_out);
        m_out = -1;
    }
    return false;
}

// m_scanned persists between calls, so lines passed over are not found later. With "a\nready
// 80\nb" and "ready", it goes 0, 2, 11, and "b" waits for its newline.
std::optional<std::string> ChildProcess::waitForLine(const std::string& needle, double seconds)
{
    double deadline = now() + seconds;
    for (;;) {
        while (true) {
            auto end = m_output.find('\n', m_scanned);
            if (end == std::string::npos)
                break;
            std::string line = m_output.substr(m_scanned, end - m_scanned);
            m_scanned = end + 1;
            if (line.find(needle) != std::string::npos)
                return line;
        }
        double left = deadline - now();
        if (left <= 0 || m_out < 0)
            return std::nullopt;
        readSome(std::min(left, 0.1));
    }
}

std::optional<int> ChildProcess::wait(double seconds)
{
    if (m_status)
        return m_status;
    if (m_pid <= 0)
        return std::nullopt;
    double deadline = now() + seconds;
    for (;;) {
        // Emptying the pipe first lets a child blocked on a full one go on and exit.
        while (readSome(0)) {
        }
        int status = 0;
        rusage usage {};
        pid_t r = ::wait4(m_pid, &status, WNOHANG, &usage);
        if (r == m_pid) {
            // Takes what was left in the pipe at exit; a silent 50 ms ends it, as a surviving
            // grandchild may hold the pipe open.
            while (readSome(0.05)) {
            }
            // An exit code of 3 gives 3; death by SIGKILL gives -9.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
            m_cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
            return m_status;
        }
        if (now() >= deadline)
            return std::nullopt;
        readSome(0.02);
        // With the output closed readSome returns at once, so this sleep keeps the loop from
        // spinning.
        if (m_out < 0)
            ::usleep(10000);
    }
}

std::optional<std::filesystem::path> ChildProcess::which(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // At the last entry `end` is npos and substr takes the rest. An empty entry gives a path
        // relative to the current directory.
        auto end = dirs.find(':', start);
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

// A nonzero exit discards the output, and on a timeout the destructor kills the child.
std::optional<std::string> ChildProcess::capture(const std::vector<std::string>& argv,
    const std::map<std::string, std::optional<std::string>>& environment, double seconds)
{
    ChildProcess child(argv, environment);
    auto status = child.wait(seconds);
    if (!status || *status != 0)
        return std::nullopt;
    return child.output();
}

std::optional<std::filesystem::path> builtProgram(const std::string& name)
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    auto candidate = self.parent_path() / name;
    if (::access(candidate.c_str(), X_OK) != 0)
        return std::nullopt;
    return candidate;
}

} // namespace kit::test
