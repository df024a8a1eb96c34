#pragma once

#include "Kit/Core/Json.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace mirel {

// Where the app's servers are and the keys of the outside services. Nothing here is compiled in
// except defaults that point at the sample server on this machine (mirel-server's default port).
// Values come from config.json in the app's home, a --config file, and --api.
//
// config.json holds an object; every key is optional and must be a text:
//   "api_base", "storage_base", "picture_base", "log_base"   (http or https; "/" is added)
//   "weibo_api_base", "qq_api_base", "weixin_api_base"        (outside APIs of the request kinds 0-2)
//   "signing_text"                                            (the signed request kind's secret)
//   "app_version", "platform_version"                        (the User-Agent and usage events)
//   "wechat_app_id", "wechat_app_secret", "qq_app_id", "qq_app_key", "analytics_app_key"
//   "qq_group_key" (the official QQ group's key, 64 lower-case hex digits),
//   "store_page_url", "store_page_legacy_url"                (the rate row's store pages)
// and numbers: "connect_timeout_seconds", "request_timeout_seconds", "image_cache_megabytes"
// and "image_cache_days" (the downloaded pictures' disk store: its bound in MiB and how many days
// a picture not used since stays; the kit's defaults, 1024 and 7, when not given),
// "max_upload_bytes" (a whole number); and one object,
// "service_settings", how the stand-ins for the outside apps behave on this machine
// ({"wechatInstalled": bool, "qqInstalled": bool, "answerSignIn": bool}).
struct AppConfig {
    std::string apiBase = "http://127.0.0.1:8080/api/";
    std::string storageBase = "http://127.0.0.1:8080/storage/";
    std::string pictureBase = "http://127.0.0.1:8080/pic/";
    std::string logBase = "http://127.0.0.1:8080/log/";
    std::string weiboApiBase;
    std::string qqApiBase;
    std::string weixinApiBase;

    // Secrets: never logged or shown (describe() prints only whether they are set).
    std::string signingText;
    // The outside services' identifiers. On this machine those services are the kit's local
    // stand-ins, which take any well-formed id; the defaults are such ids, plainly not real, so
    // that shares reach the outbox and feedback goes through without a configuration (with
    // empty ids every share and every feedback message failed). A real build sets its own.
    std::string weChatAppId = "wx0000000000000000";
    std::string weChatAppSecret;
    std::string qqAppId = "100000000";
    std::string qqAppKey;
    std::string analyticsAppKey = std::string(24, '0');

    // The about page's QQ group key and store pages. The defaults are placeholders that are
    // plainly not real (an all-zero key, example.com pages); a real build sets them.
    std::string qqGroupKey = std::string(64, '0');
    std::string storePageUrl = "https://store.example.com/app/mirelka/id000000000";
    std::string storePageLegacyUrl = "itms-apps://store.example.com/app/id000000000";

    std::string appVersion = "1.0.0";
    std::string platformVersion = "9.0";

    kit::Json serviceSettings = kit::Json::object();

    double connectTimeoutSeconds = 15;
    double requestTimeoutSeconds = 60;
    std::optional<double> imageCacheMegabytes;
    std::optional<double> imageCacheDays;
    // The largest picture upload the storage server takes (the sample server's limit, which a
    // test holds it to). A still whose JPEG at its own size is larger goes reduced.
    std::size_t maxUploadBytes = 10 * 1024 * 1024;

    // The configuration the app runs with (main thread).
    static AppConfig& shared();

    // Applies the keys of a config.json object over the current values. An unknown key is
    // ignored; a key of the wrong type or a base that is not an http(s) address is an error,
    // and then nothing is changed.
    std::expected<void, std::string> apply(const kit::Json& config);
    std::expected<void, std::string> applyFile(const std::filesystem::path& file);

    // --api URL: sets the API base. The storage, picture and log bases follow the sample
    // server's layout (<root>/storage/, <root>/pic/, <root>/log/, where <root> is the URL
    // without its last "api/") unless a config file named them.
    std::expected<void, std::string> setApiUrl(const std::string& url);

    // A readable summary for logs and --help: addresses and versions, secrets only as "set".
    std::string describe() const;

    // Defaults, then <home>/config.json when present, then configFile, then apiUrl.
    static std::expected<AppConfig, std::string> load(const std::filesystem::path& home,
        const std::optional<std::filesystem::path>& configFile = std::nullopt, const std::optional<std::string>& apiUrl = std::nullopt);

private:
    std::set<std::string> m_namedBases;
};

} // namespace mirel
