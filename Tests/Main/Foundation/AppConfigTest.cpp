/*
 * Checks how an AppConfig gets its values: from built-in defaults, from config.json in a home
 * folder, and from options that load takes on top of that file. Tests that touch files or the
 * kit's services start with a TemporaryHome, and those that load write config.json there first.
 * Failures come back as results that test false, with load's error text naming what was wrong, so
 * bad input is checked through return values.
 */
#include "Kit/Core/Files.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/QQAuth.h"
#include "Kit/Services/WeChatApi.h"
#include "Main/Foundation/AppConfig.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

TEST(AppConfigTest, DefaultsPointAtTheSampleServer)
{
    AppConfig config;
    // The list holds pointers to the members, so the loop reads this config's own strings. The
    // prefix ends in a colon, which demands an explicit port but leaves its number open.
    for (auto* base : {&config.apiBase, &config.storageBase, &config.pictureBase, &config.logBase})
        EXPECT_TRUE(base->starts_with("http://127.0.0.1:")) << *base;
    EXPECT_TRUE(config.signingText.empty());
    EXPECT_TRUE(config.weChatAppSecret.empty());
}

// Without any configuration the app runs against this machine's stand-ins for WeChat, QQ and
// the analytics service: each takes the default ids, so a share reaches the outbox, a QQ
// sign-in can start and a feedback message goes through (with empty ids all three failed).
TEST(AppConfigTest, TheMachinesStandInsTakeTheDefaultIds)
{
    kit::test::TemporaryHome home;
    AppConfig config;
    ASSERT_TRUE(kit::WeChatApi::registerApp(config.weChatAppId));
    kit::WeChatSendRequest request;
    request.textOnly = true;
    request.text = "一起来斗图";
    EXPECT_TRUE(kit::WeChatApi::sendReq(request));
    EXPECT_EQ(kit::Outbox::messages().size(), 1u);

    auto auth = kit::QQAuth::create(config.qqAppId, {});
    EXPECT_TRUE(auth->authorize({"get_user_info"}, false));

    auto& feedback = kit::AnalyticsFeedback::shared();
    feedback.setAppkey(config.analyticsAppKey);
    bool called = false;
    // Starts as a text so that the nullopt expected below can only have come from the callback.
    std::optional<std::string> error = "not called";
    feedback.post(kit::Json {{"content", "模板太少了"}}, [&](std::optional<std::string> e) {
        called = true;
        error = std::move(e);
    });
    // The callback writes to locals it captured by reference, so the test must wait for it here,
    // before they go out of scope.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return called; }));
    EXPECT_EQ(error, std::nullopt);
    // These services are reached through static calls and a shared object, so what this test set
    // is cleared before another test uses them.
    feedback.resetForTesting();
    kit::WeChatApi::resetForTesting();
    kit::QQAuth::resetForTesting();
}

TEST(AppConfigTest, LoadsTheHomeFileThenOptions)
{
    kit::test::TemporaryHome home;
    // The file names some settings, leaves out storage_base, log_base and image_cache_days, and
    // adds an unknown key, which must not make the load fail.
    ASSERT_TRUE(kit::writeFileAtomically(home.path() / "config.json", R"({
        "api_base": "https://api.example.org/v2",
        "picture_base": "https://pic.example.org/",
        "qq_app_key": "Kq0vP1eX7pR8nR2c",
        "signing_text": "abcdefghij0123456789KL",
        "app_version": "3.1",
        "request_timeout_seconds": 20,
        "image_cache_megabytes": 300,
        "max_upload_bytes": 5000000,
        "service_settings": {"qqInstalled": false},
        "unknown_key": [1, 2]
    })"));
    auto config = AppConfig::load(home.path());
    ASSERT_TRUE(config) << config.error();
    // A base without a final slash gains one: "/v2" becomes "/v2/". The picture base already ends
    // in a slash and stays as written.
    EXPECT_EQ(config->apiBase, "https://api.example.org/v2/");
    EXPECT_EQ(config->pictureBase, "https://pic.example.org/");
    EXPECT_EQ(config->qqAppKey, "Kq0vP1eX7pR8nR2c");
    EXPECT_EQ(config->appVersion, "3.1");
    EXPECT_EQ(config->requestTimeoutSeconds, 20);
    EXPECT_EQ(config->imageCacheMegabytes, 300);
    EXPECT_EQ(config->imageCacheDays, std::nullopt) << "the kit's default stands";
    EXPECT_EQ(config->maxUploadBytes, 5000000u);
    EXPECT_EQ(config->serviceSettings, (kit::Json {{"qqInstalled", false}}));

    // --api moves the bases the file did not name along the sample server's layout.
    auto withApi = AppConfig::load(home.path(), std::nullopt, std::string("http://127.0.0.1:4567/api/"));
    ASSERT_TRUE(withApi);
    // The file names api_base too, so this shows that the option wins over the file.
    EXPECT_EQ(withApi->apiBase, "http://127.0.0.1:4567/api/");
    EXPECT_EQ(withApi->storageBase, "http://127.0.0.1:4567/storage/");
    EXPECT_EQ(withApi->logBase, "http://127.0.0.1:4567/log/");
    EXPECT_EQ(withApi->pictureBase, "https://pic.example.org/");

    // Secrets never appear in the summary.
    auto summary = config->describe();
    EXPECT_EQ(summary.find("Kq0vP1eX7pR8nR2c"), std::string::npos);
    EXPECT_EQ(summary.find("abcdefghij0123456789KL"), std::string::npos);
    // Without this check an empty summary would pass the two searches above.
    EXPECT_NE(summary.find("https://api.example.org/v2/"), std::string::npos);
}

TEST(AppConfigTest, RefusesBadConfigurationsWhole)
{
    kit::test::TemporaryHome home;
    // Each case pairs a file's text with a word the error must contain: the offending key, the
    // expected kind of value, or the file's name when the JSON itself is cut short.
    struct Case {
        const char* text;
        const char* mentions;
    } cases[] = {
        {R"({"api_base": 5})", "api_base"},
        {R"({"log_base": "ftp://h/"})", "log_base"},
        {R"({"storage_base": "http://"})", "storage_base"},
        {R"({"api_base": "http://h/ x"})", "api_base"},
        {R"({"connect_timeout_seconds": -1})", "connect_timeout_seconds"},
        {R"({"image_cache_megabytes": 0})", "image_cache_megabytes"},
        {R"({"image_cache_days": "7"})", "image_cache_days"},
        {R"({"max_upload_bytes": 0})", "max_upload_bytes"},
        {R"({"max_upload_bytes": 1.5})", "max_upload_bytes"},
        {R"({"max_upload_bytes": "10MB"})", "max_upload_bytes"},
        {R"({"qq_app_id": null})", "qq_app_id"},
        {R"({"service_settings": "on"})", "service_settings"},
        {R"([1])", "object"},
        {R"({"api_base": )", "config.json"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(kit::writeFileAtomically(home.path() / "config.json", c.text));
        auto config = AppConfig::load(home.path());
        // This must be an ASSERT, because error() on the next line has a meaning only when the
        // load failed.
        ASSERT_FALSE(config);
        EXPECT_NE(config.error().find(c.mentions), std::string::npos) << config.error();
    }
    AppConfig config;
    // api_base is valid here and log_base is not. The next line finds apiBase still at its
    // default, so one bad value keeps the good ones from being applied.
    EXPECT_FALSE(config.apply(kit::Json{{"api_base", "https://ok/"}, {"log_base", 1}}));
    EXPECT_EQ(config.apiBase, AppConfig().apiBase);
    // An address without a scheme is refused, even with a host, a port and a path.
    EXPECT_FALSE(config.setApiUrl("127.0.0.1:8080/api/"));
    // A file named explicitly has to exist, although the home folder still holds a config.json
    // from the loop.
    EXPECT_FALSE(AppConfig::load(home.path(), home.path() / "missing.json"));
}

} // namespace
