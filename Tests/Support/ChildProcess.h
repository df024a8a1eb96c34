#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kit::test {

using Environment = std::map<std::string, std::optional<std::string>>;

// No display at all: a program started with this must find out for itself that it runs headless.
inline const Environment kNoDisplay = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};

// A program started for a test or a benchmark, with its standard output captured line by line.
// The child is killed and reaped when the object goes.
class ChildProcess {
public:
    // `environment` adds or replaces variables; a value of nullopt removes one.
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    void signal(int signal);

    // Reads output until a line containing `needle` arrives (returned whole) or the time runs out.
    std::optional<std::string> waitForLine(const std::string& needle, double seconds);
    // Waits for the child to end; its exit status, or -signal when a signal ended it, or nullopt
    // when it is still running after `seconds`. The rest of the output is read too.
    std::optional<int> wait(double seconds);
    const std::string& output() const { return m_output; }
    // The processor time (user and system) the child used, in milliseconds, once wait() has
    // seen it end.
    std::optional<double> cpuMs() const { return m_cpuMs; }

    // Finds a program on PATH.
    static std::optional<std::filesystem::path> which(const std::string& program);
    // Runs a program to its end (at most `seconds`) and gives its output, or nullopt when it
    // failed or took too long.
    static std::optional<std::string> capture(const std::vector<std::string>& argv,
        const std::map<std::string, std::optional<std::string>>& environment = {}, double seconds = 10);

private:
    bool readSome(double seconds);
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
    std::size_t m_scanned = 0;
    std::optional<int> m_status;
    std::optional<double> m_cpuMs;
};

// A program built next to the running test program (the build folder), if it was built.
std::optional<std::filesystem::path> builtProgram(const std::string& name);

} // namespace kit::test
