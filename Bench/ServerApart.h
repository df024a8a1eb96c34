#pragma once

// The sample server in a child process of its own, so what this process measures (its peak
// resident memory, its processor time) is the app's alone: the replies the server copies out and
// the pictures it holds are the child's.
#include "Bench/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace bench {

class ServerApart {
public:
    // Run in the child, on its own server: `prepare` once it listens, what it answers (one line)
    // handed to the app as `said()`; `report` once the app is done with it (stop()), what it
    // answers handed back by stop().
    using Step = std::function<std::string(mirel::server::SampleServer& server)>;

    // Forks: call it before this process starts a thread (first thing in a benchmark, before any
    // home, download or cache), so the child starts from a plain process.
    ServerApart(const std::string& name, const Step& prepare, const Step& report = {})
    {
        int ready[2], alive[2], answer[2];
        if (::pipe(ready) != 0 || ::pipe(alive) != 0 || ::pipe(answer) != 0)
            std::_Exit(4);
        std::fflush(stdout);
        std::fflush(stderr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(alive[1]);
            ::close(answer[0]);
            {
                ServerHome child(name + "-server");
                writeLine(ready[1], child.server.apiBase() + " " + (prepare ? prepare(child.server) : std::string()));
                ::close(ready[1]);
                char c;
                while (::read(alive[0], &c, 1) > 0) {
                }
                writeLine(answer[1], report ? report(child.server) : std::string());
                ::close(answer[1]);
            }
            std::_Exit(0);
        }
        ::close(ready[1]);
        ::close(alive[0]);
        ::close(answer[1]);
        m_keepAlive = alive[1];
        m_answer = answer[0];
        const std::string line = readLine(ready[0]);
        ::close(ready[0]);
        const auto space = line.find(' ');
        if (m_pid < 0 || space == std::string::npos) {
            std::fprintf(stderr, "the sample server did not start in its own process\n");
            std::_Exit(5);
        }
        m_apiBase = line.substr(0, space);
        m_said = line.substr(space + 1);
    }
    ~ServerApart() { stop(); }
    ServerApart(const ServerApart&) = delete;
    ServerApart& operator=(const ServerApart&) = delete;

    // The address of the server's API, as AppConfig::setApiUrl takes it.
    const std::string& apiBase() const { return m_apiBase; }
    // What `prepare` answered.
    const std::string& said() const { return m_said; }
    // The child's process id (to read its memory from /proc).
    pid_t pid() const { return m_pid; }

    // Ends the child (the app is done with it) and answers what `report` said; empty when it
    // said nothing or has ended already.
    std::string stop()
    {
        if (m_keepAlive < 0)
            return {};
        ::close(m_keepAlive);
        m_keepAlive = -1;
        std::string line = readLine(m_answer);
        ::close(m_answer);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        return line;
    }

private:
    static void writeLine(int fd, std::string line)
    {
        line += '\n';
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::_Exit(6);
    }
    static std::string readLine(int fd)
    {
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t m_pid = -1;
    int m_keepAlive = -1; // closed when the app is done: the child then reports and ends
    int m_answer = -1;
    std::string m_apiBase, m_said;
};

} // namespace bench
