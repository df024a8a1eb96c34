#include "Server/SampleServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

using mirel::server::SampleServer;
using mirel::server::StoredPicture;

namespace {

TEST(PictureCachingTest, PicturesCarryAStableTagAndAMatchingTagGetsANotModified)
{
    SampleServer server;
    ASSERT_GT(server.start(0), 0);
    server.community().storePicture("c/one.png", StoredPicture {"\x89PNG fake bytes", "image/png"});
    httplib::Client client("127.0.0.1", server.port());

    auto first = client.Get("/pic/c/one.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    std::string tag = first->get_header_value("ETag");
    EXPECT_EQ(tag.size(), 34u); // a quoted digest
    EXPECT_EQ(first->get_header_value("Cache-Control"), "public, max-age=86400");
    EXPECT_EQ(client.Get("/pic/c/one.png")->get_header_value("ETag"), tag);

    for (const std::string& ifNoneMatch : {tag, "\"other\", W/" + tag, std::string("*")}) {
        auto again = client.Get("/pic/c/one.png", {{"If-None-Match", ifNoneMatch}});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 304) << ifNoneMatch;
        EXPECT_TRUE(again->body.empty()) << ifNoneMatch;
    }
    auto changed = client.Get("/pic/c/one.png", {{"If-None-Match", "\"stale\""}});
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "\x89PNG fake bytes");

    auto missing = client.Get("/pic/c/none.png");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->get_header_value("Cache-Control"), "no-store");
    EXPECT_FALSE(missing->has_header("ETag"));
}

} // namespace
