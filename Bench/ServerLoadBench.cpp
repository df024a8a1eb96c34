// Load on the sample server, from outside: starts the built mirel-server on a free loopback port,
// drives N clients (one thread and one kept-alive connection each) through sign-in, the square's
// feeds, the newest pictures, a drawn picture and picture uploads for a fixed time, and prints
// requests a second, p50/p99 latency, errors and the server's memory (resident set, from /proc)
// before, during and after the run.
//
//   build/ServerLoadBench [--clients N] [--seconds S] [--rounds R] [--server PATH]
//
// With several rounds the same clients (the same devices) come back to the same server: memory
// after each round shows whether the server keeps growing or stays flat once it holds what it
// keeps (users, their tickets, the newest unclaimed uploads, drawn pictures).
// Bounded: at most 2000 clients, 120 seconds a round and 5 rounds, 127.0.0.1 only.
#include "Server/PictureArt.h"
#include "Support/ChildProcess.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

struct Tally {
    std::vector<double> latenciesMs;
    std::size_t errors = 0;
};

// One client: signs in, then reads feeds and pictures and uploads a picture every few requests,
// until the time is up.
void runClient(int index, int port, Clock::time_point end, const std::string& upload, Tally& tally)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    client.set_write_timeout(30, 0);
    auto timed = [&](auto&& send, bool json) {
        auto start = Clock::now();
        auto result = send();
        tally.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        bool ok = result && result->status == 200 && (!json || result->body.find("\"rt\":1") != std::string::npos);
        if (!ok)
            ++tally.errors;
        return ok ? result->body : std::string();
    };
    std::string ticket;
    auto signIn = [&] {
        std::string body = timed([&] { return client.Post("/api/sign_in", "device_id=load-" + std::to_string(index) + "&tp=1", "application/x-www-form-urlencoded"); }, true);
        auto at = body.find("\"t\":\"");
        ticket = at == std::string::npos ? "" : body.substr(at + 5, 32);
    };
    signIn();
    for (long step = 0; Clock::now() < end; ++step) {
        httplib::Headers headers{{"ticket", ticket}};
        switch (step % 6) {
        case 0: timed([&] { return client.Get("/api/theme/plaza", headers); }, true); break;
        case 1: timed([&] { return client.Get("/api/news/", headers); }, true); break;
        case 2: timed([&] { return client.Get("/pic/art/face/" + std::to_string(index % 64) + ".png"); }, false); break;
        case 3: timed([&] { return client.Get("/api/area/recommend/index", headers); }, true); break;
        case 4:
            timed([&] {
                return client.Post("/storage/mobile/image/upload", headers, httplib::MultipartFormDataItems{{"image", upload, "load.png", "image/png"}});
            }, true);
            break;
        default: signIn(); break;
        }
    }
}

double percentile(std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    int clients = 50;
    double seconds = 20;
    int rounds = 1;
    std::string program;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--clients") && i + 1 < argc)
            clients = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--server") && i + 1 < argc)
            program = argv[++i];
        else {
            std::fprintf(stderr, "usage: ServerLoadBench [--clients N (1-2000)] [--seconds S (1-120)] [--rounds R (1-5)] [--server PATH]\n");
            return 2;
        }
    }
    clients = std::clamp(clients, 1, 2000);
    seconds = std::clamp(seconds, 1.0, 120.0);
    rounds = std::clamp(rounds, 1, 5);
    if (program.empty()) {
        auto built = kit::test::builtProgram("mirel-server");
        if (!built) {
            std::fprintf(stderr, "ServerLoadBench: mirel-server is not built\n");
            return 1;
        }
        program = built->string();
    }

    kit::test::ChildProcess server({program, "--port", "0"});
    auto line = server.started() ? server.waitForLine("http://127.0.0.1:", 10) : std::nullopt;
    if (!line) {
        std::fprintf(stderr, "ServerLoadBench: the server did not start\n");
        return 1;
    }
    int port = std::atoi(line->c_str() + line->rfind(':') + 1);
    std::string upload = mirel::server::PictureArt::render("art/face/7.png")->bytes;

    std::this_thread::sleep_for(std::chrono::seconds(1));
    double before = residentMegabytes(server.pid());

    std::printf("server memory (RSS) at the start: %.1f MB\n", before);
    std::size_t errors = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::atomic<bool> sampling{true};
        double duringMax = 0;
        std::thread sampler([&] {
            while (sampling) {
                duringMax = std::max(duringMax, residentMegabytes(server.pid()));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });

        std::vector<Tally> tallies(static_cast<std::size_t>(clients));
        auto start = Clock::now();
        auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        {
            std::vector<std::thread> threads;
            for (int i = 0; i < clients; ++i)
                threads.emplace_back(runClient, i, port, end, std::cref(upload), std::ref(tallies[static_cast<std::size_t>(i)]));
            for (auto& t : threads)
                t.join();
        }
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        sampling = false;
        sampler.join();
        double atEnd = residentMegabytes(server.pid());
        // Once the clients have gone, the server's idle connections time out and its caches stay
        // as they are: what is left is what it keeps.
        std::this_thread::sleep_for(std::chrono::seconds(7));
        double after = residentMegabytes(server.pid());

        std::vector<double> all;
        std::size_t roundErrors = 0;
        for (auto& t : tallies) {
            all.insert(all.end(), t.latenciesMs.begin(), t.latenciesMs.end());
            roundErrors += t.errors;
        }
        errors += roundErrors;
        std::sort(all.begin(), all.end());
        std::printf("round %d: clients %d for %.1f s: %zu requests, %.0f requests/s, %zu errors, latency p50 %.1f ms, p99 %.1f ms\n",
            round, clients, elapsed, all.size(), static_cast<double>(all.size()) / elapsed, roundErrors, percentile(all, 0.5), percentile(all, 0.99));
        std::printf("round %d: server memory (RSS): during at most %.1f MB, at the end %.1f MB, 7 s after %.1f MB\n",
            round, duringMax, atEnd, after);
    }
    server.signal(SIGTERM);
    auto status = server.wait(10);
    if (!status || *status != 0) {
        std::fprintf(stderr, "ServerLoadBench: the server did not stop cleanly\n");
        return 1;
    }
    return errors == 0 ? 0 : 1;
}
