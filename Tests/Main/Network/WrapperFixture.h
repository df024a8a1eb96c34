#pragma once

#include "Kit/Core/RunLoop.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/ServerReply.h"
#include "NetworkFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace mirel::test {

// The request wrappers against the sample server, signed in as a device of their own.
class WrapperFixture : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        ticket = server.community().signIn("device-of-the-wrapper-tests");
        ASSERT_TRUE(AppSettings::setString(SettingsKeys::ticketStr, ticket));
        userId = server.community().userForTicket(ticket)->id;
    }

    // Runs the loop until `calls` reaches 1, then a little longer, so a second callback shows.
    void waitForOneCall(const int& calls, double seconds = 10)
    {
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return calls > 0; }, seconds));
        settle(0.15);
        EXPECT_EQ(calls, 1);
    }

    // The one request the wrappers sent to the API or storage host since the last clear.
    server::RecordedRequest onlyRequest()
    {
        auto sent = apiRequests();
        EXPECT_EQ(sent.size(), 1u);
        server.clearRequests();
        return sent.empty() ? server::RecordedRequest{} : sent.back();
    }

    // Sends one request through `send` (a wrapper call whose callback counts in `calls`), waits
    // for its one callback and gives the one request that went out.
    server::RecordedRequest sentBy(const std::function<void()>& send, int& calls)
    {
        calls = 0;
        send();
        waitForOneCall(calls);
        return onlyRequest();
    }

    // The server answers `path` (as recorded) with this body, or fails it.
    void answer(const std::string& path, const std::string& body)
    {
        server::Misbehaviour m;
        m.body = body;
        m.contentType = "application/json";
        server.setMisbehaviourForTesting(path, m);
    }
    void failTransport(const std::string& path)
    {
        server::Misbehaviour m;
        m.status = 503;
        server.setMisbehaviourForTesting(path, m);
    }

    // The kinds of reply every wrapper family is checked against, with the body the server sends.
    struct ReplyCase {
        const char* name;
        const char* body;      // nullptr: a transport failure
        bool success;
    };
    static std::vector<ReplyCase> failureCases()
    {
        return {
            {"rt 0", R"({"rt": 0, "message": "不行"})", false},
            {"another rt", R"({"rt": 2, "message": "也不行"})", false},
            {"no rt", R"({"message": "没有rt"})", false},
            {"rt as text", R"({"rt": "x"})", false},
            {"empty body", "", false},
            {"transport failure", nullptr, false},
        };
    }
    void serve(const std::string& path, const ReplyCase& c)
    {
        server.clearMisbehavioursForTesting();
        if (c.body)
            answer(path, c.body);
        else
            failTransport(path);
    }

    std::string ticket;
    std::int64_t userId = 0;
};

} // namespace mirel::test
