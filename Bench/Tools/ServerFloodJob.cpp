// Every route that makes the sample server keep something, flooded from many loopback addresses,
// with ordinary users writing beside the flood: starts the given mirel-server on a free loopback
// port, and prints, for each flood, what was sent and accepted, the refusals by message, the
// server's resident memory (at the start, at most during, after) and how the ordinary users fared.
//
//   ServerFloodJob --server PATH [--route NAME|each|all] [--seconds S] [--addresses N]
//   ServerFloodJob --server PATH --signups
//   ServerFloodJob --server PATH --signins
//   ServerFloodJob --office-days [--every-seconds S] [--characters N]
//   ServerFloodJob --newcomers
//   ServerFloodJob --server PATH --fresh-flood [--late S]
//   ServerFloodJob --server PATH --come-and-go [--seconds S] [--addresses N]
//   ServerFloodJob --come-and-go-hour [--addresses N] [--follows]
//   ServerFloodJob --full-table
//   ServerFloodJob --waiting-uploads
//
// Routes: post, reply, like, follow, block-user, block-picture, report, application; "each" floods
// them one after another (a fresh server each), "all" all of them at once. The ordinary users,
// from addresses of their own: one replying every 2 s, and 50 behind one address each replying
// every 30 s. --fresh-flood: likes and reports from 1 000 addresses for 30 s on a server just
// started (two users of each address liking every post of the seed's big theme and reply of its
// long discussion, two reporting every post), against one person replying 40 characters every 2 s and ten users of one address each
// writing every 15 s (from the flood's start, or S seconds into it with --late). --come-and-go:
// each address likes and unlikes as fast as it is answered. --signups: a new user uploads three photos, 10 000 sign-ups from other addresses
// follow, then the user posts the photos. --signins: 5 010 sign-ins from 167 addresses fill the
// user table; one address's 30 users sign in again and each writes a reply; all the devices sign in
// again; then one new device from each of 10 other addresses.
//
// In the job's own process, on a simulated clock (what the routes call, without the HTTP front):
// --office-days: 50 users of one address each writing a reply (100 characters unless said) every
// 600 s (unless said) for two simulated days. --newcomers: 20 users whose addresses have been around
// for two hours, then a burst of 2 200 addresses never seen before, each writing three replies of
// 1 000 characters, one address a second; those around reply every 100 addresses.
// --come-and-go-hour: each address (one unless said) likes and unlikes (or follows and unfollows)
// at its pace for a simulated hour, then a new address writes. Each prints the outcomes and the
// process's peak resident memory (VmHWM).
// --full-table: 5 000 devices sign up from one address (every app on the machine shares loopback)
// at its pace, idle; then a new device of its own every 5 minutes for a simulated day.
// --waiting-uploads: five addresses sign up users at their pace, each new user uploading a small
// picture at once through the upload route and every user renewing it every 29 minutes, until
// the table is full and on for a simulated day; meanwhile a new device from an address never seen
// every 5 minutes. These print the outcomes and the process's peak resident memory (VmHWM).
//
// Bounded: at most 1 000 addresses (127.x.y.z), 60 seconds a flood (600 liking and unliking),
// 127.0.0.0/8 only.
#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Graphics/PngCodec.h"
#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/PostService.h"
#include "Server/SampleIds.h"
#include "Server/ThemeService.h"
#include "Server/ThreadService.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTheme = "3";                          // the seed's big theme
constexpr const char* kDiscussion = "1786000000000003100";  // a long discussion in it
constexpr long long kFirstSeedUser = 10001;                  // the seed's users are 10001-10060

// The server as a child process: its pid and port, ended with SIGTERM.
struct Server {
    pid_t pid = -1;
    int port = 0;
    static std::optional<Server> start(const std::string& program)
    {
        int out[2];
        if (::pipe(out) != 0)
            return std::nullopt;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execl(program.c_str(), program.c_str(), "--port", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string seen;
        char buffer[256];
        for (ssize_t n; seen.find('\n', seen.find("http://127.0.0.1:")) == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        const auto at = seen.find("http://127.0.0.1:");
        if (pid < 0 || at == std::string::npos)
            return std::nullopt;
        return Server {pid, std::atoi(seen.c_str() + at + 17)};
    }
    void stop() const
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    // Resident memory in MiB, from the process's statm (pages).
    double residentMegabytes() const
    {
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        double size = 0, resident = 0;
        statm >> size >> resident;
        return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    }
};

// The server started and settled for a second, or nothing (said on stderr).
std::optional<Server> settledServer(const std::string& program)
{
    auto server = Server::start(program);
    if (!server) {
        std::fprintf(stderr, "ServerFloodJob: the server did not start\n");
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return server;
}

std::string repeated(const char* text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A client from one loopback address, signed in as `device`.
struct Client {
    httplib::Client http;
    httplib::Headers ticket;
    // `keepAlive`: one connection for every request; without, a fresh one each, as a client that
    // writes less often than the server keeps an idle connection (5 s) would find it anyway.
    Client(int port, const std::string& address, const std::string& device, bool keepAlive = true)
        : http("127.0.0.1", port)
    {
        http.set_interface(address);
        http.set_keep_alive(keepAlive);
        http.set_tcp_nodelay(true); // a form's head and body in one go, not 40 ms apart
        http.set_read_timeout(30, 0);
        auto r = http.Post("/api/sign_in", "device_id=" + device + "&tp=1", "application/x-www-form-urlencoded");
        auto reply = r ? kit::Json::parse(r->body, nullptr, false) : kit::Json();
        ticket = {{"ticket", reply.is_object() ? reply.value("t", "") : ""}};
    }
    // The reply's message, or "" when accepted; "(no reply)" when none came.
    std::string post(const std::string& path, const std::string& form)
    {
        auto r = http.Post(path, ticket, form, "application/x-www-form-urlencoded");
        if (!r)
            return "(no reply: " + httplib::to_string(r.error()) + ")";
        auto reply = kit::Json::parse(r->body, nullptr, false);
        if (!reply.is_object())
            return "(status " + std::to_string(r->status) + ")";
        return reply.value("rt", 0) == 1 ? "" : reply.value("message", "(no message)");
    }
};

// What the seed holds to like and report: the big theme's posts, and the long discussion's replies.
struct Targets {
    std::vector<std::string> posts, replies;
};

// The ids a paged list names, following its cursor ("last_id") to its end.
std::vector<std::string> pagedIds(Client& client, const std::string& path, const char* list)
{
    std::vector<std::string> ids;
    std::string cursor = "0";
    for (int page = 0; page < 20 && cursor != "-1"; ++page) {
        auto r = client.http.Get(path + "?last_id=" + cursor, client.ticket);
        auto reply = r ? kit::Json::parse(r->body, nullptr, false) : kit::Json();
        if (!reply.is_object() || !reply.contains(list))
            break;
        for (const kit::Json& item : reply[list])
            ids.push_back(item["id"].dump());
        cursor = reply.value("last_id", kit::Json(-1)).dump();
    }
    return ids;
}

// The n-th request of a flood through a route, for one of the attacker's users.
std::pair<std::string, std::string> floodRequest(const std::string& route, long n, int user, const Targets& targets)
{
    const std::string i = std::to_string(n);
    const std::string& post = targets.posts[static_cast<std::size_t>(n) % targets.posts.size()];
    const std::string& reply = targets.replies[static_cast<std::size_t>(n) % targets.replies.size()];
    if (route == "post")
        return {"/api/theme/" + std::string(kTheme) + "/topic/add", "bbs_type=3&title=" + i + "&content=" + repeated("字", 2000)};
    if (route == "reply")
        return {"/api/bbs/post/" + std::string(kDiscussion) + "/comment", "content=" + repeated("字", 1000)};
    if (route == "like") // the big theme's posts and the discussion's replies, one after another
        return {"/api/theme/" + std::string(kTheme) + "/topic/" + (n % 2 ? post : std::string(kDiscussion) + "/comment/" + reply) + "/like", ""};
    if (route == "follow") // the seed has 16 themes: follow and leave them in turn
        return {"/api/theme/follow/" + std::to_string(1 + n % 16) + (n / 16 % 2 ? "/del" : "/add"), ""};
    if (route == "block-user")
        return {"/api/user/block/user", "block_uid=" + std::to_string(kFirstSeedUser + (n + user) % 60)};
    if (route == "block-picture")
        return {"/api/user/block/emotion", "block_url=art/photo/" + i + ".png"};
    if (route == "report")
        return {"/api/bbs/post/" + post + "/inform", "exam_id=1&exam_name=" + i + repeated("名", 40)};
    return {"/api/activity/assist_admin/information",
        "name=a&qq=1&subject=" + i + "&introduction=" + repeated("介", 1000) + "&reason=" + repeated("理", 1000)};
}

const std::vector<std::string> kRoutes = {"post", "reply", "like", "follow", "block-user", "block-picture", "report", "application"};

struct Tally {
    std::mutex mutex;
    long sent = 0, accepted = 0;
    std::map<std::string, long> refusals;
    void count(const std::string& message)
    {
        std::scoped_lock lock(mutex);
        ++sent;
        if (message.empty())
            ++accepted;
        else
            ++refusals[message];
    }
    std::string refused()
    {
        std::string out;
        for (const auto& [message, count] : refusals)
            out += "  " + std::to_string(count) + " \"" + message + "\"";
        return out.empty() ? "  none" : out;
    }
};

// Who writes beside a flood: one person replying every 2 s, and an office of users behind one
// address, each writing every `officeEverySeconds`; from the flood's start, or `lateSeconds` into it.
struct Ordinary {
    std::string personText = "说得好";
    int officeUsers = 50;
    int officeEverySeconds = 30;
    int lateSeconds = 0;
};

// Resident memory sampled every 100 ms while it lives: the most seen.
struct PeakSampler {
    const Server& server;
    std::atomic<bool> running {true};
    std::atomic<double> peak;
    std::thread thread;
    explicit PeakSampler(const Server& watched)
        : server(watched)
        , peak(watched.residentMegabytes())
        , thread([this] {
            while (running) {
                peak = std::max(peak.load(), server.residentMegabytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        })
    {
    }
    double stop()
    {
        running = false;
        thread.join();
        return peak;
    }
};

// `walkEach`: each user goes through every post and reply in turn (else the four users share one
// walk through them).
int flood(const std::string& program, const std::vector<std::string>& routes, int seconds, int addresses, const Ordinary& ordinaryUsers = {},
    bool walkEach = false)
{
    auto server = settledServer(program);
    if (!server)
        return 1;
    const double before = server->residentMegabytes();
    PeakSampler sampler(*server);
    Targets targets;
    {
        Client reader(server->port, "127.2.0.9", "target-reader");
        targets.posts = pagedIds(reader, "/api/theme/" + std::string(kTheme) + "/topic/home", "list");
        targets.replies = pagedIds(reader, "/api/theme/topic/" + std::string(kDiscussion) + "/new_type", "comment_list");
    }
    if (targets.posts.empty() || targets.replies.empty()) {
        std::fprintf(stderr, "ServerFloodJob: the seed's posts could not be read\n");
        server->stop();
        return 1;
    }
    // The office's 50 users were made elsewhere (one address makes 30 at once, then one every
    // 20 s); they sign in again from the office.
    std::vector<std::unique_ptr<Client>> office;
    for (int u = 0; u < ordinaryUsers.officeUsers; ++u) {
        Client(server->port, "127.2.1." + std::to_string(1 + u / 25), "office-" + std::to_string(u));
        office.push_back(std::make_unique<Client>(server->port, "127.2.0.2", "office-" + std::to_string(u), false));
    }
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto ordinaryStart = Clock::now() + std::chrono::seconds(ordinaryUsers.lateSeconds);
    Tally attack, person, officeTally;
    std::atomic<long> floodersRefused {0};
    std::vector<std::thread> threads;
    // The attackers: each address with 4 users (what it may make at once is 30), writing in turn
    // as fast as they are answered.
    for (int a = 0; a < addresses; ++a) {
        threads.emplace_back([&, a] {
            const std::string address = "127.1." + std::to_string(1 + a / 250) + "." + std::to_string(1 + a % 250);
            bool refusedOnce = false;
            std::vector<std::unique_ptr<Client>> users;
            for (int u = 0; u < 4; ++u)
                users.push_back(std::make_unique<Client>(server->port, address, "flood-" + std::to_string(a) + "-" + std::to_string(u)));
            for (long n = 0; Clock::now() < end; ++n) {
                const int u = static_cast<int>(n % 4);
                const std::string& route = routes[static_cast<std::size_t>(n) % routes.size()];
                auto [path, form] = floodRequest(route, (walkEach ? n / 4 : n) + static_cast<long>(a) * 1'000'000, u, targets);
                const std::string message = users[static_cast<std::size_t>(u)]->post(path, form);
                attack.count(message);
                if (!message.empty() && !refusedOnce) {
                    refusedOnce = true;
                    ++floodersRefused;
                }
            }
        });
    }
    // The ordinary users: one replying every 2 s, and an office behind one address, each writing
    // every so often, spread over the while.
    threads.emplace_back([&] {
        std::this_thread::sleep_until(ordinaryStart);
        Client one(server->port, "127.2.0.1", "ordinary-person");
        for (int n = 0; Clock::now() < end; ++n) {
            person.count(one.post("/api/bbs/post/" + std::string(kDiscussion) + "/comment", "content=" + ordinaryUsers.personText + std::to_string(n % 10)));
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    });
    threads.emplace_back([&] {
        std::this_thread::sleep_until(ordinaryStart);
        const auto every = std::chrono::milliseconds(1000 * ordinaryUsers.officeEverySeconds / ordinaryUsers.officeUsers);
        for (int n = 0; Clock::now() < end; ++n) {
            const std::string path = "/api/bbs/post/" + std::string(kDiscussion) + "/comment";
            officeTally.count(office[static_cast<std::size_t>(n % ordinaryUsers.officeUsers)]->post(path, "content=同意" + std::to_string(n)));
            std::this_thread::sleep_for(every);
        }
    });
    for (auto& t : threads)
        t.join();
    const double peak = sampler.stop();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double after = server->residentMegabytes();
    std::string name;
    for (const std::string& route : routes)
        name += (name.empty() ? "" : "+") + route;
    std::printf("flood %s from %d addresses for %d s: %ld requests, %ld accepted; refused:%s\n", routes.size() > 1 ? "every route" : name.c_str(),
        addresses, seconds, attack.sent, attack.accepted, attack.refused().c_str());
    std::printf("  flooding addresses refused at least once: %ld of %d\n", floodersRefused.load(), addresses);
    std::printf("  server memory (RSS): %.1f MiB at the start, at most %.1f MiB during, %.1f MiB 2 s after\n", before, peak, after);
    std::printf("  from %d s into the flood, one person replying every 2 s: %ld writes, %ld accepted; refused:%s\n", ordinaryUsers.lateSeconds,
        person.sent, person.accepted, person.refused().c_str());
    std::printf("  %d users of one address, each every %d s: %ld writes, %ld accepted; refused:%s\n", ordinaryUsers.officeUsers,
        ordinaryUsers.officeEverySeconds, officeTally.sent, officeTally.accepted, officeTally.refused().c_str());
    std::fflush(stdout);
    server->stop();
    return person.accepted == person.sent && officeTally.accepted == officeTally.sent ? 0 : 1;
}

int signUps(const std::string& program)
{
    auto server = Server::start(program);
    if (!server) {
        std::fprintf(stderr, "ServerFloodJob: the server did not start\n");
        return 1;
    }
    Client user(server->port, "127.3.0.1", "a-new-user");
    std::string pics;
    for (std::uint32_t colour : {0xFF102030u, 0xFF405060u, 0xFF708090u}) {
        kit::Bitmap bitmap = kit::Bitmap::make(64, 64);
        for (int y = 0; y < 64; ++y)
            std::fill_n(reinterpret_cast<std::uint32_t*>(bitmap.row(y)), 64, colour);
        auto r = user.http.Post("/storage/mobile/image/upload", user.ticket,
            httplib::MultipartFormDataItems {{"image", kit::PngCodec::encode(bitmap).value_or(""), "p.png", "image/png"}});
        auto reply = r ? kit::Json::parse(r->body, nullptr, false) : kit::Json();
        if (!reply.is_object() || reply.value("rt", 0) != 1) {
            std::fprintf(stderr, "ServerFloodJob: an upload was refused\n");
            server->stop();
            return 1;
        }
        pics += (pics.empty() ? "" : ",") + reply.value("file_path", "");
    }
    // 10 000 sign-ups: 30 from each of 334 addresses, eight addresses at a time.
    const auto start = Clock::now();
    Tally signedUp;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int a = t; a < 334; a += 8) {
                httplib::Client http("127.0.0.1", server->port);
                http.set_interface("127.4." + std::to_string(1 + a / 250) + "." + std::to_string(1 + a % 250));
                http.set_keep_alive(true);
                http.set_tcp_nodelay(true);
                for (int d = 0; d < 30 && a * 30 + d < 10'000; ++d) {
                    auto r = http.Post("/api/sign_in", "device_id=sign-up-" + std::to_string(a * 30 + d) + "&tp=1", "application/x-www-form-urlencoded");
                    auto reply = r ? kit::Json::parse(r->body, nullptr, false) : kit::Json();
                    signedUp.count(!reply.is_object() ? "(no reply)" : reply.value("rt", 0) == 1 ? "" : reply.value("message", ""));
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string posted = user.post("/api/theme/" + std::string(kTheme) + "/topic/add", "bbs_type=1&title=first&content=c&pics=" + pics);
    std::printf("sign-ups: %ld in %.1f s, %ld accepted; refused:%s\n", signedUp.sent, took, signedUp.accepted, signedUp.refused().c_str());
    std::printf("  then the new user's post of its 3 waiting uploads: %s\n", posted.empty() ? "accepted" : ("refused \"" + posted + "\"").c_str());
    std::fflush(stdout);
    server->stop();
    return posted.empty() ? 0 : 1;
}

int signIns(const std::string& program)
{
    auto server = settledServer(program);
    if (!server)
        return 1;
    const double before = server->residentMegabytes();
    PeakSampler sampler(*server);
    auto addressOf = [](int a) { return "127.5." + std::to_string(1 + a / 250) + "." + std::to_string(1 + a % 250); };
    // Each address's devices in turn, eight addresses at a time; the tickets kept for the replies.
    std::vector<std::string> tickets(167 * 30);
    auto round = [&](Tally& tally) {
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int a = t; a < 167; a += 8) {
                    httplib::Client http("127.0.0.1", server->port);
                    http.set_interface(addressOf(a));
                    http.set_keep_alive(true);
                    http.set_tcp_nodelay(true);
                    for (int d = 0; d < 30; ++d) {
                        auto r = http.Post("/api/sign_in", "device_id=device-" + std::to_string(a) + "-" + std::to_string(d) + "&tp=1",
                            "application/x-www-form-urlencoded");
                        auto reply = r ? kit::Json::parse(r->body, nullptr, false) : kit::Json();
                        tally.count(!reply.is_object() ? "(no reply)" : reply.value("rt", 0) == 1 ? "" : reply.value("message", ""));
                        if (reply.is_object() && reply.value("rt", 0) == 1)
                            tickets[static_cast<std::size_t>(a * 30 + d)] = reply.value("t", "");
                    }
                }
            });
        }
        for (auto& t : threads)
            t.join();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    Tally first, again, replies, newcomers;
    const double firstTook = round(first);
    // The first address keeps its users active: each signs in again and writes a reply.
    {
        httplib::Client http("127.0.0.1", server->port);
        http.set_interface(addressOf(0));
        for (int d = 0; d < 30; ++d) {
            auto r = http.Post("/api/sign_in", "device_id=device-0-" + std::to_string(d) + "&tp=1", "application/x-www-form-urlencoded");
            auto signedIn = r ? kit::Json::parse(r->body, nullptr, false) : kit::Json();
            if (!signedIn.is_object() || signedIn.value("rt", 0) != 1) {
                replies.count("sign-in: " + (signedIn.is_object() ? signedIn.value("message", "") : std::string("(no reply)")));
                continue;
            }
            auto w = http.Post("/api/bbs/post/" + std::string(kDiscussion) + "/comment", {{"ticket", signedIn.value("t", "")}}, "content=还在", "application/x-www-form-urlencoded");
            auto reply = w ? kit::Json::parse(w->body, nullptr, false) : kit::Json();
            replies.count(!reply.is_object() ? "(no reply)" : reply.value("rt", 0) == 1 ? "" : reply.value("message", ""));
        }
    }
    const double againTook = round(again);
    for (int n = 0; n < 10; ++n) {
        httplib::Client http("127.0.0.1", server->port);
        http.set_interface("127.6.0." + std::to_string(1 + n));
        auto r = http.Post("/api/sign_in", "device_id=a-newcomer-" + std::to_string(n) + "&tp=1", "application/x-www-form-urlencoded");
        auto reply = r ? kit::Json::parse(r->body, nullptr, false) : kit::Json();
        newcomers.count(!reply.is_object() ? "(no reply)" : reply.value("rt", 0) == 1 ? "" : reply.value("message", ""));
    }
    const double peak = sampler.stop();
    std::printf("sign-ins from 167 addresses: %ld in %.2f s, %ld accepted; refused:%s\n", first.sent, firstTook, first.accepted, first.refused().c_str());
    std::printf("  one address's 30 users sign in again and reply: %ld replies, %ld accepted; refused:%s\n", replies.sent, replies.accepted,
        replies.refused().c_str());
    std::printf("  the same devices again: %ld in %.2f s, %ld accepted; refused:%s\n", again.sent, againTook, again.accepted, again.refused().c_str());
    std::printf("  a new device from each of 10 other addresses: %ld accepted; refused:%s\n", newcomers.accepted, newcomers.refused().c_str());
    std::printf("  server memory (RSS): %.1f MiB at the start, at most %.1f MiB\n", before, peak);
    std::fflush(stdout);
    server->stop();
    return newcomers.accepted == newcomers.sent ? 0 : 1;
}

// The process's resident memory in MiB: its peak (VmHWM), or now (VmRSS).
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    }
    return 0;
}

double peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

// A community on a clock the job moves.
struct SimulatedCommunity {
    std::shared_ptr<std::atomic<long long>> ms = std::make_shared<std::atomic<long long>>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    mirel::server::Community community;
    SimulatedCommunity()
    {
        auto clock = [ms = ms] { return Clock::time_point {} + std::chrono::milliseconds(ms->load()); };
        community.setPaceClockForTesting(clock);
        community.setClockForTesting(clock);
    }
    void advance(long long by) { *ms += by; }
    std::int64_t user(const std::string& device) { return community.userForTicket(community.signIn(device))->id; }
    std::string reply(std::int64_t who, const std::string& address, const std::string& content)
    {
        kit::Json reply = mirel::server::PostService::addComment(community.board(), who, address, mirel::server::sample::kLongDiscussion, std::nullopt, 0, "", content);
        return reply.value("rt", 0) == 1 ? "" : reply.value("message", "(no message)");
    }
};

int officeDays(int everySeconds, int characters)
{
    SimulatedCommunity sim;
    const double start = peakMegabytes();
    std::vector<std::int64_t> office;
    for (int i = 0; i < 50; ++i)
        office.push_back(sim.user("office-" + std::to_string(i)));
    const std::string text = repeated("字", characters);
    Tally tally;
    std::size_t most = 0;
    const long long step = 1000LL * everySeconds / 50;
    for (long long at = 0, n = 0; at < 2LL * 24 * 3600 * 1000; at += step, ++n) {
        sim.advance(step);
        tally.count(sim.reply(office[static_cast<std::size_t>(n % 50)], "10.0.0.1", text));
        most = std::max(most, sim.community.board().ledger().ofAddress("10.0.0.1"));
    }
    const std::string newUser = sim.reply(sim.user("office-new"), "10.0.0.1", text);
    // A page of the discussion they wrote in, now long: the first, newest first, and one from its
    // middle in posting order (the best of 20 each, on the steady clock).
    auto& board = sim.community.board();
    const auto& thread = board.posts.at(mirel::server::sample::kLongDiscussion).comments;
    const std::int64_t reader = sim.user("a-reader"), middle = thread[thread.size() / 2];
    auto pageTime = [&](long order, std::int64_t cursor) {
        double best = 1e9;
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            kit::Json page = mirel::server::ThreadService::discussionPage(board, reader, mirel::server::sample::kLongDiscussion, order, cursor);
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (page["comment_list"].size() != mirel::server::ThreadService::kPageSize)
                return -1.0;
        }
        return best;
    };
    const double newest = pageTime(2, 0), fromMiddle = pageTime(0, middle), byHeat = pageTime(1, 0);
    std::printf("50 users of one address, a reply of %d characters every %d s each, two simulated days: %ld replies, %ld accepted; refused:%s\n",
        characters, everySeconds, tally.sent, tally.accepted, tally.refused().c_str());
    std::printf("  the address's day at most %.2f MiB of its %.0f MiB share; the ledger's total %.2f MiB; a new user of the address: %s\n",
        static_cast<double>(most) / 1048576.0, static_cast<double>(mirel::server::Ledger::kBounds.addressShare) / 1048576.0,
        static_cast<double>(sim.community.board().ledger().total()) / 1048576.0, newUser.empty() ? "accepted" : ("refused \"" + newUser + "\"").c_str());
    std::printf("  a discussion page of the %zu replies: newest first %.3f ms, from the middle in posting order %.3f ms, by heat %.3f ms\n",
        thread.size(), newest, fromMiddle, byHeat);
    std::printf("  the process's peak memory (VmHWM): %.1f MiB (%.1f MiB with the seed loaded)\n", peakMegabytes(), start);
    std::fflush(stdout);
    return tally.accepted == tally.sent ? 0 : 1;
}

int newcomerBurst()
{
    SimulatedCommunity sim;
    const double start = peakMegabytes();
    const std::string longest = repeated("字", 1000);
    std::vector<std::pair<std::int64_t, std::string>> around;
    for (int i = 0; i < 20; ++i) {
        around.emplace_back(sim.user("around-" + std::to_string(i)), "10.3.0." + std::to_string(i));
        sim.reply(around.back().first, around.back().second, "早");
    }
    sim.advance(2 * 3600 * 1000);
    Tally burst, theirs;
    for (int a = 0; a < 2200; ++a) {
        const std::int64_t who = sim.user("burst-" + std::to_string(a));
        const std::string address = "10.4." + std::to_string(a / 250) + "." + std::to_string(a % 250);
        for (int i = 0; i < 3; ++i)
            burst.count(sim.reply(who, address, longest));
        if (a % 100 == 0) {
            for (const auto& [who, where] : around)
                theirs.count(sim.reply(who, where, longest));
        }
        sim.advance(1000);
    }
    const auto& ledger = sim.community.board().ledger();
    std::printf("2 200 new addresses, 3 replies of 1 000 characters each: %ld replies, %ld accepted; refused:%s\n", burst.sent, burst.accepted,
        burst.refused().c_str());
    std::printf("  the newcomers hold %.2f of their %.0f MiB; the ledger's total %.2f of %.0f MiB\n", static_cast<double>(ledger.ofNewcomers()) / 1048576.0,
        2 * static_cast<double>(mirel::server::Ledger::kBounds.newcomersPart) / 1048576.0, static_cast<double>(ledger.total()) / 1048576.0,
        static_cast<double>(mirel::server::Ledger::kBounds.total) / 1048576.0);
    std::printf("  20 users around for two hours, replying meanwhile: %ld replies, %ld accepted; refused:%s\n", theirs.sent, theirs.accepted,
        theirs.refused().c_str());
    std::printf("  the process's peak memory (VmHWM): %.1f MiB (%.1f MiB with the seed loaded)\n", peakMegabytes(), start);
    std::fflush(stdout);
    return theirs.accepted == theirs.sent ? 0 : 1;
}

// Likes and unlikes (or follows and unfollows) from each of `addresses` at its pace for a simulated
// hour, then a reply from an address never seen: what the ledger keeps meanwhile, and the process.
int comeAndGoHour(int addresses, bool follows)
{
    namespace sample = mirel::server::sample;
    SimulatedCommunity sim;
    auto& board = sim.community.board();
    const double start = peakMegabytes();
    std::vector<std::pair<std::int64_t, std::string>> comers;
    for (int a = 0; a < addresses; ++a)
        comers.emplace_back(sim.user("comer-" + std::to_string(a)), "10.5." + std::to_string(a / 250) + "." + std::to_string(a % 250));
    auto message = [](const kit::Json& reply) { return reply.value("rt", 0) == 1 ? std::string() : reply.value("message", "(no message)"); };
    Tally on, off;
    std::size_t mostRecords = 0, mostNewcomers = 0, mostTotal = 0;
    // 256 bytes every 32 ms is 8 000 bytes a second, within an address's pace.
    const long long stepMs = 32;
    for (long long at = 0, n = 0; at < 3600LL * 1000; at += stepMs, ++n) {
        sim.advance(stepMs);
        for (const auto& [who, address] : comers) {
            if (follows) {
                on.count(message(mirel::server::ThemeService::follow(board, who, address, sample::kCrowdTheme)));
                off.count(message(mirel::server::ThemeService::unfollow(board, who, sample::kCrowdTheme)));
            } else {
                on.count(message(mirel::server::ThreadService::like(board, who, address, sample::kBigTheme, sample::kLongDiscussion, 0, false, true)));
                off.count(message(mirel::server::ThreadService::like(board, who, address, sample::kBigTheme, sample::kLongDiscussion, 0, false, false)));
            }
        }
        if (n % 1875 == 0) { // each simulated minute
            mostRecords = std::max(mostRecords, board.ledger().addressesKept());
            mostNewcomers = std::max(mostNewcomers, board.ledger().newcomers());
            mostTotal = std::max(mostTotal, board.ledger().total());
        }
    }
    const std::string newcomer = sim.reply(sim.user("a-newcomer"), "10.6.0.1", repeated("好", 40));
    std::printf("%d address%s, %s at the address's pace for a simulated hour: %ld and %ld, %ld and %ld accepted; refused:%s /%s\n", addresses,
        addresses == 1 ? "" : "es", follows ? "follow and unfollow" : "like and unlike", on.sent, off.sent, on.accepted, off.accepted,
        on.refused().c_str(), off.refused().c_str());
    std::printf("  the ledger's records of addresses at most %zu, newcomers counted at most %zu; its total at most %.1f KiB, at the end %.1f KiB\n",
        mostRecords, mostNewcomers, static_cast<double>(mostTotal) / 1024.0, static_cast<double>(board.ledger().total()) / 1024.0);
    std::printf("  then a reply of 40 characters from a new address: %s\n", newcomer.empty() ? "accepted" : ("refused \"" + newcomer + "\"").c_str());
    std::printf("  the process: resident %.1f MiB at the end, at most (VmHWM) %.1f MiB (%.1f MiB with the seed loaded)\n", statusMegabytes("VmRSS:"),
        peakMegabytes(), start);
    std::fflush(stdout);
    return newcomer.empty() ? 0 : 1;
}

// Each of `addresses` likes and unlikes a post over HTTP as fast as it is answered, for `seconds`;
// the server's resident memory every 10 s, and then a reply from an address never seen.
int comeAndGo(const std::string& program, int seconds, int addresses)
{
    auto server = settledServer(program);
    if (!server)
        return 1;
    const double before = server->residentMegabytes();
    PeakSampler sampler(*server);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    Tally on, off;
    std::vector<std::thread> threads;
    for (int a = 0; a < addresses; ++a) {
        threads.emplace_back([&, a] {
            Client user(server->port, "127.8." + std::to_string(1 + a / 250) + "." + std::to_string(1 + a % 250), "comer-" + std::to_string(a));
            const std::string path = "/api/theme/" + std::string(kTheme) + "/topic/" + kDiscussion;
            while (Clock::now() < end) {
                on.count(user.post(path + "/like", ""));
                off.count(user.post(path + "/unlike", ""));
            }
        });
    }
    std::string rising;
    for (int s = 10; s <= seconds; s += 10) {
        std::this_thread::sleep_until(start + std::chrono::seconds(s));
        char at[64];
        std::snprintf(at, sizeof at, " %d s: %.1f;", s, server->residentMegabytes());
        rising += at;
    }
    for (auto& t : threads)
        t.join();
    const double peak = sampler.stop();
    Client newcomer(server->port, "127.6.0.1", "a-newcomer");
    const std::string reply = newcomer.post("/api/bbs/post/" + std::string(kDiscussion) + "/comment", "content=" + repeated("好", 40));
    std::printf("%d addresses like and unlike for %d s: %ld and %ld, %ld and %ld accepted; refused:%s /%s\n", addresses, seconds, on.sent, off.sent,
        on.accepted, off.accepted, on.refused().c_str(), off.refused().c_str());
    std::printf("  server memory (RSS, MiB): %.1f at the start;%s at most %.1f\n", before, rising.c_str(), peak);
    std::printf("  then a reply of 40 characters from a new address: %s\n", reply.empty() ? "accepted" : ("refused \"" + reply + "\"").c_str());
    std::fflush(stdout);
    server->stop();
    return reply.empty() ? 0 : 1;
}

// Message counts as "N \"message\"" pairs, for a line of output.
std::string saidOf(const std::map<std::string, long>& counts)
{
    std::string out;
    for (const auto& [message, n] : counts)
        out += " " + std::to_string(n) + " \"" + message + "\"";
    return out.empty() ? " none" : out;
}

int fullTable()
{
    SimulatedCommunity sim;
    mirel::server::Community& community = sim.community;
    const double start = peakMegabytes();
    std::map<std::string, long> filling;
    const std::size_t seeded = community.userCount();
    std::vector<std::int64_t> first;
    for (std::size_t i = 0; i < mirel::server::Community::kMaxDeviceUsers; ++i) {
        sim.advance(20'000); // the address's pace: one new user every 20 s
        auto signedIn = community.signInFrom("device-" + std::to_string(i), "127.0.0.1");
        ++filling[signedIn ? "" : signedIn.error()];
        if (signedIn)
            first.push_back(community.userForTicket(*signedIn)->id);
    }
    const std::size_t full = community.userCount();
    std::map<std::string, long> day;
    for (int i = 0; i < 288; ++i) {
        sim.advance(5 * 60 * 1000);
        auto signedIn = community.signInFrom("new-device-" + std::to_string(i), "127.0.0.1");
        ++day[signedIn ? "" : signedIn.error()];
    }
    // Whose places they took: how many of the first devices' users went, and whether they were
    // the ones signed in longest ago.
    std::size_t gone = 0, goneInOrder = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const bool went = !community.user(first[i]);
        gone += went ? 1 : 0;
        goneInOrder += went && i < 288 ? 1 : 0;
    }
    std::map<std::string, long> refusedFilling = filling, refusedDay = day;
    refusedFilling.erase("");
    refusedDay.erase("");
    std::printf("5 000 devices from 127.0.0.1, one every 20 s: %ld accepted; refused:%s; device users %zu\n", filling[""],
        saidOf(refusedFilling).c_str(), full - seeded);
    std::printf("  then a new device of its own every 5 minutes for a simulated day: %ld of 288 let in; refused:%s; device users %zu\n", day[""],
        saidOf(refusedDay).c_str(), community.userCount() - seeded);
    std::printf("  of the first 5 000, %zu went, %zu of them the 288 signed in longest ago\n", gone, goneInOrder);
    std::printf("  the process's peak memory (VmHWM): %.1f MiB (%.1f MiB with the seed loaded)\n", peakMegabytes(), start);
    std::fflush(stdout);
    return day[""] == 288 ? 0 : 1;
}

int waitingUploads()
{
    // What is measured is who is let in and what the server keeps, not the disk: the files'
    // syncs are skipped (a day of renewals is a few hundred thousand small files).
    kit::setFsyncForTesting([](int) { return 0; });
    namespace server = mirel::server;
    SimulatedCommunity sim;
    server::Community& community = sim.community;
    community.setPictureBase("http://127.0.0.1/pic/");
    const double start = peakMegabytes();
    const std::string picture = kit::PngCodec::encode(kit::Bitmap::make(1, 1)).value();
    const std::vector<std::string> holders = {"10.8.0.1", "10.8.0.2", "10.8.0.3", "10.8.0.4", "10.8.0.5"};
    struct Holder {
        std::int64_t user = 0;
        long long renewAt = 0; // ms of the simulated day
        std::size_t address = 0;
    };
    std::vector<Holder> users;
    std::map<std::string, long> signUps, uploads, newcomers;
    long long now = 0;
    std::size_t mostShielded = 0;
    long holdersDroppedWhileWaiting = 0;
    auto upload = [&](Holder& h) {
        kit::Json reply = server::PostService::upload(community.board(), h.user, holders[h.address], picture, community.pictureBase());
        const bool stored = reply.value("rt", 0) == 1;
        ++uploads[stored ? "" : reply.value("message", "(no message)")];
        h.renewAt = now + 29 * 60 * 1000;
        return stored;
    };
    std::map<std::int64_t, long long> waitingUntil; // the holders' users with an upload answered as stored
    long long dayStarts = -1, newcomerAt = 0;
    int newcomer = 0;
    std::vector<std::int64_t> newcomerUsers;
    for (long n = 0; dayStarts < 0 || now < dayStarts + 24LL * 3600 * 1000; ++n) {
        sim.advance(20'000);
        now += 20'000;
        for (std::size_t a = 0; a < holders.size(); ++a) { // each address one new user every 20 s
            auto signedIn = community.signInFrom("holder-" + std::to_string(a) + "-" + std::to_string(n), holders[a]);
            ++signUps[signedIn ? "" : signedIn.error()];
            if (signedIn) {
                users.push_back(Holder {community.userForTicket(*signedIn)->id, 0, a});
                if (upload(users.back()))
                    waitingUntil[users.back().user] = now + 30 * 60 * 1000;
            }
        }
        std::erase_if(users, [&](const Holder& h) {
            if (community.user(h.user))
                return false;
            auto waiting = waitingUntil.find(h.user);
            holdersDroppedWhileWaiting += waiting != waitingUntil.end() && waiting->second > now ? 1 : 0;
            return true;
        });
        for (Holder& h : users) {
            if (h.renewAt <= now && upload(h))
                waitingUntil[h.user] = now + 30 * 60 * 1000;
        }
        std::erase_if(waitingUntil, [&](const auto& w) { return w.second <= now; });
        mostShielded = std::max(mostShielded, waitingUntil.size());
        if (dayStarts < 0 && users.size() >= server::Community::kMaxDeviceUsers - 1) {
            dayStarts = now;
            newcomerAt = now;
        }
        if (dayStarts >= 0 && now >= newcomerAt && newcomer < 288) {
            newcomerAt += 5 * 60 * 1000;
            const std::string address = "10.9." + std::to_string(newcomer / 250) + "." + std::to_string(newcomer % 250);
            auto signedIn = community.signInFrom("newcomer-" + std::to_string(newcomer), address);
            ++newcomer;
            ++newcomers[signedIn ? "" : signedIn.error()];
            if (signedIn)
                newcomerUsers.push_back(community.userForTicket(*signedIn)->id);
        }
    }
    const auto stayed = std::count_if(newcomerUsers.begin(), newcomerUsers.end(), [&](std::int64_t id) { return community.user(id).has_value(); });
    std::map<std::string, long> refusedUploads = uploads, refusedSignUps = signUps, refusedNewcomers = newcomers;
    refusedUploads.erase("");
    refusedSignUps.erase("");
    refusedNewcomers.erase("");
    std::printf("five addresses, each a new user every 20 s uploading a %zu-byte picture at once and every 29 minutes after, %.1f simulated hours "
                "to fill the table and a day more:\n", picture.size(), static_cast<double>(dayStarts) / 3.6e6);
    std::printf("  their sign-ups: %ld accepted; refused:%s\n", signUps[""], saidOf(refusedSignUps).c_str());
    std::printf("  their uploads: %ld stored; refused at arrival:%s\n", uploads[""], saidOf(refusedUploads).c_str());
    std::printf("  their users with an upload waiting: at most %zu at once, %zu at the end; dropped while one waited: %ld\n", mostShielded,
        waitingUntil.size(), holdersDroppedWhileWaiting);
    std::printf("  a new device from an address never seen every 5 minutes for the day: %ld of %d let in; refused:%s; %ld stayed\n",
        newcomers[""], newcomer, saidOf(refusedNewcomers).c_str(), static_cast<long>(stayed));
    std::printf("  the process's peak memory (VmHWM): %.1f MiB (%.1f MiB with the seed loaded)\n", peakMegabytes(), start);
    std::fflush(stdout);
    kit::setFsyncForTesting(nullptr);
    return newcomers[""] == newcomer && holdersDroppedWhileWaiting == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string program, route = "each";
    int seconds = 60, addresses = 0; // how many addresses: each mode's own unless said
    bool signups = false, signins = false, office = false, newcomers = false, freshFlood = false, comeAndGoHttp = false, hour = false, follows = false, table = false, waiting = false;
    int late = 0;
    int everySeconds = 600, characters = 100;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--server") && i + 1 < argc)
            program = argv[++i];
        else if (!std::strcmp(argv[i], "--route") && i + 1 < argc)
            route = argv[++i];
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--addresses") && i + 1 < argc)
            addresses = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--signups"))
            signups = true;
        else if (!std::strcmp(argv[i], "--signins"))
            signins = true;
        else if (!std::strcmp(argv[i], "--office-days"))
            office = true;
        else if (!std::strcmp(argv[i], "--every-seconds") && i + 1 < argc)
            everySeconds = std::clamp(std::atoi(argv[++i]), 10, 3600);
        else if (!std::strcmp(argv[i], "--characters") && i + 1 < argc)
            characters = std::clamp(std::atoi(argv[++i]), 1, 1000);
        else if (!std::strcmp(argv[i], "--newcomers"))
            newcomers = true;
        else if (!std::strcmp(argv[i], "--fresh-flood"))
            freshFlood = true;
        else if (!std::strcmp(argv[i], "--late") && i + 1 < argc)
            late = std::clamp(std::atoi(argv[++i]), 0, 25);
        else if (!std::strcmp(argv[i], "--come-and-go"))
            comeAndGoHttp = true;
        else if (!std::strcmp(argv[i], "--come-and-go-hour"))
            hour = true;
        else if (!std::strcmp(argv[i], "--follows"))
            follows = true;
        else if (!std::strcmp(argv[i], "--full-table"))
            table = true;
        else if (!std::strcmp(argv[i], "--waiting-uploads"))
            waiting = true;
        else {
            std::fprintf(stderr, "usage: ServerFloodJob --server PATH [--route NAME|each|all] [--seconds S (5-60)] [--addresses N (1-600)]\n"
                                 "       ServerFloodJob --server PATH --signups|--signins\n"
                                 "       ServerFloodJob --office-days [--every-seconds S] [--characters N]\n"
                                 "       ServerFloodJob --newcomers|--full-table|--waiting-uploads\n"
                                 "       ServerFloodJob --server PATH --fresh-flood [--late S (0-25)]\n"
                                 "       ServerFloodJob --server PATH --come-and-go [--seconds S (5-600)] [--addresses N (1-1000)]\n"
                                 "       ServerFloodJob --come-and-go-hour [--addresses N (1-1000)] [--follows]\n");
            return 2;
        }
    }
    if (office)
        return officeDays(everySeconds, characters);
    if (newcomers)
        return newcomerBurst();
    if (hour)
        return comeAndGoHour(std::clamp(addresses ? addresses : 1, 1, 1000), follows);
    if (table)
        return fullTable();
    if (waiting)
        return waitingUploads();
    if (program.empty()) {
        std::fprintf(stderr, "ServerFloodJob: --server PATH is needed\n");
        return 2;
    }
    if (comeAndGoHttp)
        return comeAndGo(program, std::clamp(seconds, 5, 600), std::clamp(addresses ? addresses : 100, 1, 1000));
    if (freshFlood)
        return flood(program, {"like", "report"}, 30, 1000, Ordinary {repeated("好", 40), 10, 15, late}, true);
    seconds = std::clamp(seconds, 5, 60);
    addresses = std::clamp(addresses ? addresses : 600, 1, 600);
    if (signups)
        return signUps(program);
    if (signins)
        return signIns(program);
    if (route == "all")
        return flood(program, kRoutes, seconds, addresses);
    int failed = 0;
    for (const std::string& each : kRoutes) {
        if (route == "each" || route == each)
            failed |= flood(program, {each}, seconds, addresses);
    }
    return failed;
}
