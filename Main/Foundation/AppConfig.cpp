/*
 * Builds the app's configuration in layers: defaults, then JSON files, then a command-line
 * address. load() runs the layers in that order on a fresh object, with applyFile() reading and
 * parsing each file and apply() checking its keys and copying them in. apply() also records which
 * bases a file named, and setApiUrl() reads that record, so it has to come after the files. Errors
 * travel back as text, and the first one ends the load.
 */
#include "Main/Foundation/AppConfig.h"

#include "Kit/Core/Files.h"

#include <utility>
#include <vector>

namespace mirel {

namespace {
bool isHttpUrl(const std::string& url)
{
    auto rest = url.starts_with("http://") ? url.substr(7) : url.starts_with("https://") ? url.substr(8) : std::string();
    if (rest.empty() || rest.front() == '/')
        return false;
    for (char c : url) {
        // The cast matters where char is signed: bytes above 127 would turn negative there and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= 32 || c == 127)
            return false;
    }
    return true;
}

// Request paths are appended straight to a base, so each base ends in a slash. An empty base stays
// empty, which keeps "not configured" recognisable.
std::string withSlash(std::string base)
{
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    return base;
}
} // namespace

AppConfig& AppConfig::shared()
{
    // Starts out with the defaults. load() returns a separate object and does not touch this one.
    static AppConfig config;
    return config;
}

std::expected<void, std::string> AppConfig::apply(const kit::Json& config)
{
    if (!config.is_object())
        return std::unexpected("the configuration is not a JSON object");
    // All changes go into a copy that replaces *this only at the end, so an error at any key drops
    // the whole file, its entries in m_namedBases included.
    AppConfig next = *this;
    struct Text {
        const char* key;
        std::string AppConfig::*field;
        bool isBase;
        bool isOutsideBase;
    };
    // Each row ties a JSON key to the member it fills. isBase asks for the address check and the
    // closing slash; isOutsideBase also lets the text be empty.
    const std::vector<Text> texts = {
        {"api_base", &AppConfig::apiBase, true, false},
        {"storage_base", &AppConfig::storageBase, true, false},
        {"picture_base", &AppConfig::pictureBase, true, false},
        {"log_base", &AppConfig::logBase, true, false},
        {"weibo_api_base", &AppConfig::weiboApiBase, true, true},
        {"qq_api_base", &AppConfig::qqApiBase, true, true},
        {"weixin_api_base", &AppConfig::weixinApiBase, true, true},
        {"signing_text", &AppConfig::signingText, false, false},
        {"wechat_app_id", &AppConfig::weChatAppId, false, false},
        {"wechat_app_secret", &AppConfig::weChatAppSecret, false, false},
        {"qq_app_id", &AppConfig::qqAppId, false, false},
        {"qq_app_key", &AppConfig::qqAppKey, false, false},
        {"analytics_app_key", &AppConfig::analyticsAppKey, false, false},
        {"qq_group_key", &AppConfig::qqGroupKey, false, false},
        {"store_page_url", &AppConfig::storePageUrl, false, false},
        {"store_page_legacy_url", &AppConfig::storePageLegacyUrl, false, false},
        {"app_version", &AppConfig::appVersion, false, false},
        {"platform_version", &AppConfig::platformVersion, false, false},
    };
    for (const auto& t : texts) {
        if (!config.contains(t.key))
            continue;
        const auto& value = config[t.key];
        // A key that is present with null is an error, not the same as a missing key.
        if (!value.is_string())
            return std::unexpected(std::string("\"") + t.key + "\" must be a text");
        std::string text = value.get<std::string>();
        if (t.isBase) {
            // The outside bases may stay empty: their request kinds then have nowhere to go.
            if (!(t.isOutsideBase && text.empty()) && !isHttpUrl(text))
                return std::unexpected(std::string("\"") + t.key + "\" must be an http or https address");
            text = withSlash(text);
            // Remembered across files, because next starts as a copy: a base named in the first
            // file still counts as named after a second file that omits it.
            next.m_namedBases.insert(t.key);
        }
        next.*t.field = text;
    }
    // The numbers: each, when given, a positive number.
    auto positive = [&config](const char* key) -> std::expected<std::optional<double>, std::string> {
        // Three outcomes: an error for a bad value, an empty optional for a missing key, and
        // otherwise the number. Zero counts as bad.
        if (!config.contains(key))
            return std::nullopt;
        const auto& value = config[key];
        if (!value.is_number() || value.get<double>() <= 0)
            return std::unexpected(std::string("\"") + key + "\" must be a positive number");
        return value.get<double>();
    };
    for (auto [key, field] : {std::pair{"connect_timeout_seconds", &AppConfig::connectTimeoutSeconds},
             std::pair{"request_timeout_seconds", &AppConfig::requestTimeoutSeconds}}) {
        auto value = positive(key);
        if (!value)
            return std::unexpected(value.error());
        // A missing key falls back to the value already there, so a later file changes only what
        // it names.
        next.*field = value->value_or(next.*field);
    }
    // A separate loop because these members are optional<double>, another member type than the
    // timeouts. A missing key leaves the member as it was, possibly still unset.
    for (auto [key, field] : {std::pair{"image_cache_megabytes", &AppConfig::imageCacheMegabytes},
             std::pair{"image_cache_days", &AppConfig::imageCacheDays}}) {
        auto value = positive(key);
        if (!value)
            return std::unexpected(value.error());
        if (*value)
            next.*field = *value;
    }
    if (config.contains("max_upload_bytes")) {
        const auto& value = config["max_upload_bytes"];
        // Only an unsigned integer passes, so -1, 0 and 1.5 are all refused.
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0)
            return std::unexpected(std::string("\"max_upload_bytes\" must be a positive whole number"));
        next.maxUploadBytes = static_cast<std::size_t>(value.get<std::uint64_t>());
    }
    if (config.contains("service_settings")) {
        if (!config["service_settings"].is_object())
            return std::unexpected(std::string("\"service_settings\" must be a JSON object"));
        // Replaces the whole object without merging: if one file sets two entries and a later file
        // gives only one of them, the other is gone.
        next.serviceSettings = config["service_settings"];
    }
    *this = std::move(next);
    return {};
}

std::expected<void, std::string> AppConfig::applyFile(const std::filesystem::path& file)
{
    auto text = kit::readFile(file);
    if (!text)
        return std::unexpected("cannot read " + file.string());
    auto parsed = kit::parseJson(*text);
    // The file name goes in front of the message because load() may read two files, and the key
    // alone would not tell which one is wrong.
    if (!parsed)
        return std::unexpected(file.string() + ": " + parsed.error());
    auto applied = apply(*parsed);
    if (!applied)
        return std::unexpected(file.string() + ": " + applied.error());
    return {};
}

std::expected<void, std::string> AppConfig::setApiUrl(const std::string& url)
{
    // Checked before the first assignment, so a refused address leaves every base as it was.
    if (!isHttpUrl(url))
        return std::unexpected("--api must be an http or https address");
    // Wins even over an "api_base" from a file; m_namedBases protects only the three bases below.
    apiBase = withSlash(url);
    std::string root = apiBase;
    if (root.ends_with("/api/"))
        root.resize(root.size() - 4);
    if (!m_namedBases.contains("storage_base"))
        storageBase = root + "storage/";
    if (!m_namedBases.contains("picture_base"))
        pictureBase = root + "pic/";
    if (!m_namedBases.contains("log_base"))
        logBase = root + "log/";
    return {};
}

std::string AppConfig::describe() const
{
    // Tests only for emptiness, so the text never carries the value itself.
    auto secret = [](const std::string& value) { return value.empty() ? "not set" : "set"; };
    std::string out;
    out += "api " + apiBase + "\n";
    out += "storage " + storageBase + "\n";
    out += "pictures " + pictureBase + "\n";
    out += "log " + logBase + "\n";
    out += "version " + appVersion + " (platform " + platformVersion + ")\n";
    out += std::string("signing text ") + secret(signingText) + ", WeChat " + secret(weChatAppId) + ", QQ " + secret(qqAppId)
        + ", analytics " + secret(analyticsAppKey) + "\n";
    return out;
}

std::expected<AppConfig, std::string> AppConfig::load(const std::filesystem::path& home,
    const std::optional<std::filesystem::path>& configFile, const std::optional<std::string>& apiUrl)
{
    AppConfig config;
    std::error_code ec;
    auto homeFile = home / "config.json";
    // With the error code overload a failed check does not throw and reads as "no file", so the
    // home file is optional. A configFile that cannot be read is an error instead.
    if (std::filesystem::exists(homeFile, ec)) {
        if (auto applied = config.applyFile(homeFile); !applied)
            return std::unexpected(applied.error());
    }
    if (configFile) {
        if (auto applied = config.applyFile(*configFile); !applied)
            return std::unexpected(applied.error());
    }
    if (apiUrl) {
        if (auto applied = config.setApiUrl(*apiUrl); !applied)
            return std::unexpected(applied.error());
    }
    return config;
}

} // namespace mirel
