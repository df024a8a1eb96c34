// The real program against a server that means harm: it signs the app in, then answers every
// other request (API, uploads, pictures, the log collector) with something hostile. Whatever it
// sends, the app must end its headless run by itself, with status 0 and, in the sanitizer build,
// without a report (a report ends the program with another status).
#include "Support/ChildProcess.h"
#include "Support/HostileServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <random>

using kit::test::ChildProcess;
using kit::test::kNoDisplay;
using kit::test::HostileReply;
using kit::test::HostileRequest;
using kit::test::HostileServer;

namespace {


// Builds open × levels, then "1", then close × levels: nested(2, "[", "]") gives [[1]]. The two
// strings are not checked against each other, so the caller has to pass a matching pair for the
// text to be valid JSON.
std::string nested(int levels, const std::string& open, const std::string& close)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    text += "1";
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

// The same seed gives the same bytes on each run, so a reply that trips the app can be made again
// from its request number.
std::string garbage(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(rng());
    return bytes;
}

// Replies of the right outer shape whose values are all of the wrong kind, or out of range.
const std::vector<std::string>& wrongTypes()
{
    static const std::vector<std::string> bodies = {
        R"({"rt": 1, "t": ["x"], "list": {"a": 1}, "top": "x", "sticky": 5, "act": {"n": 1}, "user_info": "me", "last_id": "soon",
            "info": [], "themes": {"a": []}, "official": 1, "m": "x", "c": [1], "a": null, "status": "2", "data": 7,
            "comment_list": "x", "post_info": [], "announce_info": 5, "categories": "none", "templates": {"x": null}})",
        R"({"rt": "1", "list": [null, 1, "x", [], {}, {"id": "9999999999999999999999", "n": {"x": 1}, "pics": "x",
            "emotions": {}, "publish_time": "yesterday", "commenter_info": [], "width": -1e308, "height": "NaN"}], "last_id": -1e300})",
        R"({"rt": 1e300, "message": {"text": 1}, "hint": [], "id": true, "file_path": 42, "full_url": null})",
        R"j({"rt": 1, "list": [{"id": 1, "url": "javascript:alert(1)", "img": "../../../etc/passwd", "w": 99999999, "h": 99999999,
            "pic": "http://127.0.0.1:1/x.gif", "name": "\u0000\uffff", "content": "\ud800"}], "last_id": 18446744073709551615})j",
        R"([{"rt": 1}])",
        R"("rt")",
        "null",
        "{}",
    };
    return bodies;
}

// Mixed has to stay last, with the single modes numbered from 0 without a gap: hostile() casts n %
// 6 to a Mode to choose among the six before it. A new mode goes before Mixed and raises that 6.
enum class Mode { DeepNesting, Garbage, WrongTypes, Redirects, NeverEnding, Huge, Mixed };

const char* nameOf(Mode mode)
{
    switch (mode) {
    case Mode::DeepNesting: return "deep nesting";
    case Mode::Garbage: return "garbage";
    case Mode::WrongTypes: return "wrong types";
    case Mode::Redirects: return "redirects";
    case Mode::NeverEnding: return "a reply that never ends";
    case Mode::Huge: return "a huge reply";
    case Mode::Mixed: return "all of them, mixed";
    }
    return "?";
}

class HostileSurvivalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto found = kit::test::builtProgram("mirel");
        // GTEST_SKIP returns from SetUp, so the empty result is not dereferenced below, and the
        // test body does not run.
        if (!found)
            GTEST_SKIP() << "the mirel program is not built (SDL2 missing?)";
        program = found->string();
        ASSERT_GT(elsewhere.start(), 0);
    }

    // Picks the reply from the mode and the request's number n alone, so each mode varies its
    // replies from one request to the next without keeping state. `base` is the answering server's
    // own address, needed for redirects back to it.
    HostileReply hostile(Mode mode, const HostileRequest& request, int n, const std::string& base)
    {
        switch (mode) {
        case Mode::DeepNesting:
            // Odd requests get arrays and even ones objects. Each object level carries "rt":1, so
            // the outermost looks like a successful reply.
            return HostileReply::json(n % 2 ? nested(100000, "[", "]") : nested(100000, R"({"rt":1,"list":)", "}"));
        case Mode::Garbage: {
            // Sizes run from 512 to 2312 bytes: n = 9 gives 512 + 2 * 300 = 1112. Every third
            // reply, from n = 0, is labelled a GIF instead of JSON.
            auto reply = HostileReply::json(garbage(512 + n % 7 * 300, static_cast<unsigned>(n)));
            reply.contentType = n % 3 ? "application/json" : "image/gif";
            return reply;
        }
        case Mode::WrongTypes:
            return HostileReply::json(wrongTypes()[static_cast<std::size_t>(n) % wrongTypes().size()]);
        case Mode::Redirects:
            // Away to another server (which must never hear from the app), or round in a circle.
            if (n % 2)
                return HostileReply::redirect(n % 4 == 1 ? 302 : 307, elsewhere.baseUrl() + request.path.substr(1));
            // Even requests are sent back to the path they asked for. Following the redirect
            // counts as a new request with its own n, so it may draw the other branch. substr(1)
            // drops the leading slash, since the base address ends with one.
            return HostileReply::redirect(302, base + request.path.substr(1));
        case Mode::NeverEnding: {
            HostileReply reply;
            reply.endless = true;
            return reply;
        }
        case Mode::Huge:
            // Valid JSON with an empty list: the six megabytes are blanks, so the size alone is
            // the trouble.
            return HostileReply::json("{\"rt\":1,\"list\":[" + std::string(6 * 1024 * 1024, ' ') + "]}");
        case Mode::Mixed:
            // The remainder picks the mode and the quotient becomes that mode's own n: request 15
            // is Redirects (15 % 6 = 3) with n = 2, a redirect back. The remainder never reaches
            // Mixed, so this recurses only once.
            return hostile(static_cast<Mode>(n % 6), request, n / 6, base);
        }
        return HostileReply::json("{}");
    }

    // Shared by all the modes of a run; it is the target of the odd redirects, and its request
    // list is checked after the last mode.
    HostileServer elsewhere {[](const HostileRequest&) { return HostileReply::json(R"({"rt": 1, "t": "STOLEN"})"); }};
    kit::test::TemporaryHome home;
    std::string program;
};

TEST_F(HostileSurvivalTest, TheAppEndsItsRunByItselfWhateverTheServerAnswers)
{
    for (Mode mode : {Mode::DeepNesting, Mode::Garbage, Mode::WrongTypes, Mode::Redirects, Mode::NeverEnding, Mode::Huge, Mode::Mixed}) {
        SCOPED_TRACE(nameOf(mode));
        std::atomic<int> requests {0};
        std::atomic<int> signIns {0};
        // Filled in after start(), when the server's address is known. The handler holds it by
        // reference and needs it only once the app, launched later, sends requests.
        std::string base;
        HostileServer server([&](const HostileRequest& request) {
            // Sign-ins use up numbers too: if the first request is a sign-in, it takes 0 and the
            // next request gets 1.
            int n = requests++;
            if (request.path == "/api/sign_in") {
                ++signIns;
                return HostileReply::json(R"({"rt": 1, "t": "HOSTILE-TICKET-1"})");
            }
            return hostile(mode, request, n, base);
        });
        ASSERT_GT(server.start(), 0);
        base = server.baseUrl();

        // A home for each mode, so that nothing the app stored under one kind of reply carries
        // over to the next.
        auto appHome = home.path() / (std::string("home-") + std::to_string(static_cast<int>(mode)));
        // Through a shell that joins standard error to the output: a sanitizer report racing the
        // exit could leave the status 0, but not its words.
        ChildProcess mirel({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", program, "--home", appHome.string(), "--api", server.baseUrl() + "api/",
                               "--headless", "--wait", "1"},
            kNoDisplay);
        ASSERT_TRUE(mirel.started());
        auto status = mirel.wait(180);
        // No status means the time ran out. The shell was replaced through exec, so the signal
        // reaches the app itself; the empty status then fails the check below, and the loop still
        // goes on to the other modes.
        if (!status)
            mirel.signal(SIGKILL);
        EXPECT_EQ(status, 0) << mirel.output();
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(mirel.output().find(report), std::string::npos) << mirel.output();
        // Status 0 alone would not show that the app got as far as writing its screens.
        EXPECT_NE(mirel.output().find("wrote"), std::string::npos) << mirel.output();
        EXPECT_GE(signIns.load(), 1) << "the app signed in";
        // The count includes the sign-ins, so one sign-in and one other request (2 > 1) are
        // enough.
        EXPECT_GT(requests.load(), signIns.load()) << "and went on to ask for more";
        server.stop();
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(elsewhere.requests().empty()) << "a redirect carried the app's requests to another server: "
                                              << elsewhere.requests().front().path;
}

} // namespace
