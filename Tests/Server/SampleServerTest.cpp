/*
 * Drives a SampleServer in the same process over loopback HTTP and checks both what the client is
 * told and what the server then holds. Replies are read as JSON envelopes in which rt is 1 for
 * success and 0 for a refusal, while users, events and recorded requests are read straight from
 * the server object. GoogleTest builds a new fixture for each test, so each one starts with its
 * own server and client.
 */
#include "Server/SampleServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

using namespace mirel::server;

namespace {

class SampleServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recording is switched on before the server starts, so requestsTo() can find requests
        // from the first one on.
        server.recordRequests();
        // Port 0 lets the system pick a free port, which the client then reads from port(). A
        // fatal failure here keeps the test body from running.
        ASSERT_GT(server.start(0), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(5, 0);
    }

    // A failed transfer is reported here, but a body that does not parse adds no failure of its
    // own: the caller's check of a field has to catch it.
    kit::Json json(const httplib::Result& r)
    {
        EXPECT_TRUE(r);
        if (!r)
            return nullptr;
        auto parsed = kit::parseJson(r->body);
        return parsed ? *parsed : kit::Json();
    }

    SampleServer server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(SampleServerTest, SignsInAndGuardsTheUserRecordWithTheTicket)
{
    // The server starts with users of its own, so the count is compared with this one rather than
    // with a fixed number.
    std::size_t seededUsers = server.community().userCount();
    auto first = json(client->Post("/api/sign_in", "device_id=D-1&tp=1", "application/x-www-form-urlencoded"));
    ASSERT_EQ(first["rt"], 1);
    std::string ticket = first["t"];
    EXPECT_FALSE(ticket.empty());

    EXPECT_EQ(json(client->Get("/api/user/"))["message"], "login first");
    EXPECT_EQ(json(client->Get("/api/user/", {{"ticket", "forged"}}))["message"], "login first");

    auto user = json(client->Get("/api/user/", {{"ticket", ticket}}));
    EXPECT_EQ(user["rt"], 1);
    EXPECT_TRUE(user["id"].is_number_integer());
    EXPECT_TRUE(user["name"].is_string());

    // The same device is the same user; a doubled slash reaches the same route.
    auto again = json(client->Post("/api//sign_in", "device_id=D-1&tp=1", "application/x-www-form-urlencoded"));
    ASSERT_EQ(again["rt"], 1);
    EXPECT_EQ(json(client->Get("/api/user/", {{"ticket", again["t"].get<std::string>()}}))["id"], user["id"]);
    EXPECT_EQ(server.community().userCount(), seededUsers + 1);
    // Requests are recorded under the path as sent: the earlier sign-in with a single slash is not
    // counted here.
    EXPECT_EQ(server.requestsTo("/api//sign_in").size(), 1u);

    EXPECT_EQ(json(client->Post("/api/sign_in", "tp=1", "application/x-www-form-urlencoded"))["rt"], 0);
}

TEST_F(SampleServerTest, TicketsAreRandomAndAUserHoldsABoundedNumber)
{
    Community& community = server.community();
    std::vector<std::string> tickets;
    // The <= signs in once more than the limit: with a limit of 3 there would be 4 tickets, of
    // which tickets[0] is dropped and tickets[1] still works.
    for (std::size_t i = 0; i <= Community::kMaxTicketsPerUser; ++i)
        tickets.push_back(community.signIn("device-that-signs-in-often"));
    std::set<std::string> distinct(tickets.begin(), tickets.end());
    EXPECT_EQ(distinct.size(), tickets.size());
    for (const std::string& t : tickets)
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    EXPECT_EQ(tickets[0].size(), 32u);
    EXPECT_FALSE(community.userForTicket(tickets.front())); // the oldest made way
    EXPECT_TRUE(community.userForTicket(tickets[1]));
    EXPECT_TRUE(community.userForTicket(tickets.back()));
    community.revokeTicket(tickets.back());
    EXPECT_FALSE(community.userForTicket(tickets.back()));
}

TEST_F(SampleServerTest, RecordsWholeRequestsAndCollectsEvents)
{
    httplib::MultipartFormDataItems items = {
        {"data", R"([{"action": "request_time", "message": "12_http://x/"}])", "", ""},
    };
    EXPECT_EQ(json(client->Post("/log/collect/action?x=1", items))["rt"], 1);
    ASSERT_EQ(server.community().events().size(), 1u);
    EXPECT_EQ(server.community().events()[0]["action"], "request_time");

    // The path is looked up without its query, which is kept apart in the record.
    auto recorded = server.requestsTo("/log/collect/action");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].query, "x=1");
    ASSERT_EQ(recorded[0].partsNamed("data").size(), 1u);
    // Only the start is compared, because the multipart boundary follows the type.
    EXPECT_TRUE(recorded[0].header("content-type").value_or("").starts_with("multipart/form-data"));

    // The text is not valid JSON, so the batch is refused and the event count stays at 1.
    EXPECT_EQ(json(client->Post("/log/collect/action", httplib::MultipartFormDataItems{{"data", "{]", "", ""}}))["rt"], 0);
    EXPECT_EQ(server.community().events().size(), 1u);
}

TEST_F(SampleServerTest, MisbehavesOnRequest)
{
    server.setMisbehaviourForTesting("/api/user/", Misbehaviour{.status = 503, .contentType = "text/xml", .body = "<x/>"});
    auto r = client->Get("/api/user/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/xml");
    EXPECT_EQ(r->body, "<x/>");

    // Setting the same path again replaces the 503. With the connection dropped there is no
    // response at all, so the result itself tests false.
    server.setMisbehaviourForTesting("/api/user/", Misbehaviour{.dropConnection = true});
    EXPECT_FALSE(client->Get("/api/user/"));

    server.clearMisbehavioursForTesting();
    EXPECT_EQ(json(client->Get("/api/user/"))["message"], "login first");
}

TEST_F(SampleServerTest, ServesStoredPictures)
{
    // The key is the part of the URL after /pic/, slashes included.
    server.community().storePicture("a/b.png", StoredPicture{"PNGDATA", "image/png"});
    auto r = client->Get("/pic/a/b.png");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "PNGDATA");
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(client->Get("/pic/missing.png")->status, 404);
}

} // namespace
