// Load on the sample server, from outside: starts the built mirel-server on a free loopback port,
// drives N clients (one thread and one kept-alive connection each) through sign-in, the square's
// feeds, the newest pictures, a drawn picture and picture uploads for a fixed time, and prints
// requests a second, p50/p99 latency, errors and the server's memory (resident set, from /proc)
// before, during and after the run.
//
//   build/ServerLoadBench [--clients N] [--seconds S] [--rounds R] [--server PATH]
//   build/ServerLoadBench --attack all|events|fields|bodies|chunks|uploads [--server PATH]
//
// An attack runs one kind of abuse against a fresh server for about 12 seconds and prints its
// memory before, at most during, and after, beside how long a bystander's request took meanwhile:
//   events   usage-event batches as large as the collector takes, from 8 clients, and 8 MB ones
//   fields   5 MB text fields sent as multipart parts (a device id, a report, a block)
//   bodies   100 connections each holding an unfinished 10 MB body
//   chunks   one connection sending a chunked body of chunk extensions, and one of trailers
//   uploads  32 users of one address uploading at once, one in four a 60-byte GIF whose 3 frames
//            cost 4000 x 4000 pixels each, one in four a GIF of 4 frames of 4000 x 4000 (44 KB),
//            the others a GIF of 5 frames of 2000 x 2000 (20 million pixels), all within what one
//            upload may compose, so every one is checked a frame at a time;
//            meanwhile a bystander at another address uploads an 8 x 8 PNG every 250 ms, and the
//            line gives how its uploads went and the server's processor time
//
// With several rounds the same clients (the same devices) come back to the same server: memory
// after each round shows whether the server keeps growing or stays flat once it holds what it
// keeps (users, their tickets, drawn pictures; the avatars it uploads are files on disk).
// Bounded: at most 2000 clients, 120 seconds a round and 5 rounds, 127.0.0.1 only.
#include "Kit/Core/Json.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Server/PictureArt.h"
#include "Support/ChildProcess.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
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

// One client: signs in, then reads feeds and pictures and uploads a picture (its new avatar) every few requests,
// until the time is up.
void runClient(int index, int port, Clock::time_point end, const std::string& upload, Tally& tally)
{
    httplib::Client client("127.0.0.1", port);
    // Each client from a loopback address of its own, as people are: the server paces new users
    // by address.
    client.set_interface("127.0." + std::to_string(1 + index / 250) + "." + std::to_string(1 + index % 250));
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
        case 4: {
            std::string body = timed([&] {
                return client.Post("/storage/mobile/image/upload", headers, httplib::MultipartFormDataItems{{"image", upload, "load.png", "image/png"}});
            }, true);
            // The upload made the client's avatar, as a user changing it does: unclaimed, every
            // upload would wait its 30 minutes and the room would fill within seconds.
            auto path = kit::parseJson(body);
            if (path && path->contains("file_path"))
                timed([&] { return client.Post("/api/user/avatar", headers, "avatar_url=" + (*path)["file_path"].get<std::string>(), "application/x-www-form-urlencoded"); }, true);
            break;
        }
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


// A raw socket for what a client library would not send: unfinished bodies, endless chunks.
int rawConnect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends what it can within the time; false once the server has closed or refused.
bool rawSend(int fd, const std::string& bytes, Clock::time_point end)
{
    std::size_t sent = 0;
    while (sent < bytes.size() && Clock::now() < end) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return false;
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    return sent == bytes.size();
}

// A GIF of a few bytes declaring a side x side screen and `frames` frames of one pixel.
std::string screenFillingGif(int side, int frames)
{
    auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < frames; ++i)
        gif += std::string("\x2C", 1) + le(0) + le(0) + le(1) + le(1) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    return gif + ";";
}

// A GIF of `frames` whole frames of side x side, each one colour: a few tens of kilobytes.
std::string fullFramesGif(int side, int frames)
{
    std::vector<kit::Bitmap> bitmaps;
    for (int i = 0; i < frames; ++i) {
        kit::Bitmap frame = kit::Bitmap::make(side, side);
        const std::uint32_t colour = i % 2 ? 0xFFFF0000u : 0xFF0000FFu;
        for (int y = 0; y < side; ++y)
            std::fill_n(reinterpret_cast<std::uint32_t*>(frame.row(y)), side, colour);
        bitmaps.push_back(std::move(frame));
    }
    return kit::GifEncoder::encode(bitmaps, std::vector<double>(static_cast<std::size_t>(frames), 0.1), 0).value_or("");
}

std::string tinyPng()
{
    return kit::PngCodec::encode(kit::Bitmap::make(8, 8)).value_or("");
}

// The processor time (user and system) the process has used, in seconds.
double processorSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
        if (i == 15)
            break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int runAttack(const std::string& kind, const std::string& program)
{
    kit::test::ChildProcess server({program, "--port", "0"});
    auto line = server.started() ? server.waitForLine("http://127.0.0.1:", 10) : std::nullopt;
    if (!line) {
        std::fprintf(stderr, "ServerLoadBench: the server did not start\n");
        return 1;
    }
    const int port = std::atoi(line->c_str() + line->rfind(':') + 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = residentMegabytes(server.pid());
    std::atomic<bool> running{true};
    double duringMax = before;
    std::thread sampler([&] {
        while (running) {
            duringMax = std::max(duringMax, residentMegabytes(server.pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // A bystander asks for the health page over and over meanwhile.
    std::vector<double> bystander;
    std::thread watcher([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        while (running) {
            auto start = Clock::now();
            auto r = client.Get("/health");
            if (r && r->status == 200)
                bystander.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    const auto end = Clock::now() + std::chrono::seconds(12);
    const double cpuBefore = processorSeconds(server.pid());
    std::atomic<long> sent{0}, refused{0};
    std::mutex bystanderUploadMutex;
    std::vector<double> bystanderStored, bystanderRefused;
    std::vector<std::thread> attackers;
    auto signedIn = [&](httplib::Client& client, const std::string& device) {
        auto r = client.Post("/api/sign_in", "device_id=" + device + "&tp=1", "application/x-www-form-urlencoded");
        auto at = r ? r->body.find("\"t\":\"") : std::string::npos;
        return httplib::Headers{{"ticket", at == std::string::npos ? "" : r->body.substr(at + 5, 32)}};
    };
    auto tally = [&](const httplib::Result& r) {
        ++sent;
        if (!r || r->status != 200 || r->body.find("\"rt\":1") == std::string::npos)
            ++refused;
    };
    if (kind == "events") {
        for (int i = 0; i < 8; ++i) {
            attackers.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30, 0);
                std::string batch = "[";
                for (int n = 0; batch.size() < 250'000; ++n)
                    batch += std::string(n ? "," : "") + "{\"action\":\"a\",\"message\":\"" + std::string(2000, 'm') + "\"}";
                batch += "]";
                const std::string huge = "[" + std::string(8 << 20, ' ') + "]";
                for (long n = 0; Clock::now() < end; ++n)
                    tally(client.Post("/log/collect/action", httplib::MultipartFormDataItems{{"data", n % 10 == i % 10 ? huge : batch, "", ""}}));
            });
        }
    } else if (kind == "fields") {
        for (int i = 0; i < 8; ++i) {
            attackers.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30, 0);
                auto headers = signedIn(client, "fields-" + std::to_string(i));
                const std::string huge(5 << 20, 'd');
                for (long n = 0; Clock::now() < end; ++n) {
                    switch (n % 3) {
                    case 0: tally(client.Post("/api/sign_in", httplib::MultipartFormDataItems{{"device_id", huge + std::to_string(n), "", ""}, {"tp", "1", "", ""}})); break;
                    case 1: tally(client.Post("/api/user/block/emotion", headers, httplib::MultipartFormDataItems{{"block_url", "art/" + huge, "", ""}})); break;
                    default: tally(client.Post("/api/user/block/emotion", headers, httplib::MultipartFormDataItems{{"block_url", "art/nothing-" + std::to_string(n) + ".png", "", ""}})); break;
                    }
                }
            });
        }
    } else if (kind == "bodies") {
        attackers.emplace_back([&] {
            const std::string head = "POST /nowhere HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\nContent-Length: 10485760\r\n\r\n";
            const std::string body(10485760 - 1, 'b');
            std::vector<int> fds;
            for (int i = 0; i < 100; ++i) {
                int fd = rawConnect(port);
                if (fd < 0)
                    continue;
                fds.push_back(fd);
                ++sent;
                if (!rawSend(fd, head + body, Clock::now() + std::chrono::milliseconds(200)))
                    ++refused;
            }
            while (Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int fd : fds)
                ::close(fd);
        });
    } else if (kind == "chunks") {
        for (bool trailers : {false, true}) {
            attackers.emplace_back([&, trailers] {
                while (Clock::now() < end) {
                    int fd = rawConnect(port);
                    if (fd < 0)
                        return;
                    ++sent;
                    std::string piece = trailers ? "X-Pad: " + std::string(4000, 't') + "\r\n" : "1;pad=" + std::string(4000, 'e') + "\r\nx\r\n";
                    bool open = rawSend(fd, "POST /nowhere HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(trailers ? "0\r\n" : ""), end);
                    while (open && Clock::now() < end)
                        open = rawSend(fd, piece, end);
                    ++refused;
                    ::close(fd);
                }
            });
        }
    } else if (kind == "uploads") {
        const std::string bomb = screenFillingGif(4000, 3);
        const std::string frames = fullFramesGif(4000, 4), within = fullFramesGif(2000, 5);
        std::printf("attack uploads: GIFs of %zu, %zu and %zu bytes\n", bomb.size(), frames.size(), within.size());
        for (int i = 0; i < 32; ++i) {
            // The picture is the thread's own copy: the attack's locals end before the threads do.
            attackers.emplace_back([&, i, sent = i % 4 == 0 ? bomb : i % 4 == 1 ? frames : within] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(60, 0);
                auto headers = signedIn(client, "uploads-" + std::to_string(i));
                while (Clock::now() < end)
                    tally(client.Post("/storage/mobile/image/upload", headers, httplib::MultipartFormDataItems{{"image", sent, "b.gif", "image/gif"}}));
            });
        }
        attackers.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_interface("127.0.0.2");
            client.set_read_timeout(60, 0);
            auto headers = signedIn(client, "uploads-bystander");
            const std::string small = tinyPng();
            while (Clock::now() < end) {
                auto start = Clock::now();
                auto r = client.Post("/storage/mobile/image/upload", headers, httplib::MultipartFormDataItems{{"image", small, "s.png", "image/png"}});
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                std::scoped_lock lock(bystanderUploadMutex);
                (r && r->status == 200 && r->body.find("\"rt\":1") != std::string::npos ? bystanderStored : bystanderRefused).push_back(ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
    } else {
        std::fprintf(stderr, "ServerLoadBench: no attack named %s\n", kind.c_str());
        running = false;
        sampler.join();
        watcher.join();
        return 2;
    }
    for (auto& t : attackers)
        t.join();
    running = false;
    sampler.join();
    watcher.join();
    const double cpuDuring = processorSeconds(server.pid()) - cpuBefore;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double after = residentMegabytes(server.pid());
    std::sort(bystander.begin(), bystander.end());
    if (kind == "uploads") {
        std::sort(bystanderStored.begin(), bystanderStored.end());
        std::sort(bystanderRefused.begin(), bystanderRefused.end());
        std::printf("attack uploads: server processor time %.1f s in the 12 s; a bystander's small uploads from another address: %zu stored "
                    "(p50 %.0f ms, slowest %.0f ms), %zu refused (slowest %.0f ms)\n",
            cpuDuring, bystanderStored.size(), percentile(bystanderStored, 0.5), bystanderStored.empty() ? 0.0 : bystanderStored.back(),
            bystanderRefused.size(), bystanderRefused.empty() ? 0.0 : bystanderRefused.back());
    }
    std::printf("attack %-8s %5ld requests or connections, %5ld refused or cut; server memory (RSS) %.1f MB at the start, "
                "at most %.1f MB during, %.1f MB 3 s after; bystander p50 %.1f ms, slowest %.1f ms (%zu requests)\n",
        kind.c_str(), sent.load(), refused.load(), before, duringMax, after, percentile(bystander, 0.5),
        bystander.empty() ? 0.0 : bystander.back(), bystander.size());
    std::fflush(stdout);
    server.signal(SIGTERM);
    auto status = server.wait(10);
    return status && *status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    int clients = 50;
    double seconds = 20;
    int rounds = 1;
    std::string program;
    std::string attack;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--attack") && i + 1 < argc)
            attack = argv[++i];
        else if (!std::strcmp(argv[i], "--clients") && i + 1 < argc)
            clients = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--server") && i + 1 < argc)
            program = argv[++i];
        else {
            std::fprintf(stderr, "usage: ServerLoadBench [--clients N (1-2000)] [--seconds S (1-120)] [--rounds R (1-5)] [--server PATH]\n"
                                 "       ServerLoadBench --attack all|events|fields|bodies|chunks|uploads [--server PATH]\n");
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
    if (!attack.empty()) {
        int failed = 0;
        for (const char* kind : {"events", "fields", "bodies", "chunks", "uploads"}) {
            if (attack == "all" || attack == kind)
                failed |= runAttack(kind, program);
        }
        if (attack != "all" && !std::strstr("events fields bodies chunks uploads", attack.c_str()))
            return runAttack(attack, program);
        return failed;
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
