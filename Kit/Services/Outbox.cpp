#include "Kit/Services/Outbox.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <ctime>

namespace kit {

namespace fs = std::filesystem;

namespace {

bool isPlainName(const std::string& name)
{
    if (name.empty() || name.size() > 32)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

std::string timeStamp(double secondsSince1970)
{
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm {};
    ::gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &tm);
    return buffer;
}

std::atomic<unsigned> g_sequence {0};

} // namespace

std::string Outbox::extensionFor(const std::string& bytes)
{
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return ".gif";
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        return ".png";
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8
        && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return ".jpg";
    return ".bin";
}

std::expected<fs::path, std::string> Outbox::deliver(const std::string& service, const std::string& target, Json message,
    const std::vector<Attachment>& attachments)
{
    if (!isPlainName(service) || !isPlainName(target))
        return std::unexpected("not a plain service or target name");
    if (!message.is_object())
        return std::unexpected("a message is a JSON object");
    for (const Attachment& attachment : attachments)
        if (!isPlainName(attachment.role))
            return std::unexpected("not a plain attachment role");

    fs::path folder = Paths::outbox();
    double now = Clock::wallNow();
    // A stem nobody has used yet: the time keeps the folder in sending order, the counter keeps
    // messages of the same second apart, and the check covers earlier runs of the app.
    std::string stem;
    std::error_code ec;
    for (;;) {
        char seq[16];
        std::snprintf(seq, sizeof seq, "%06u", g_sequence.fetch_add(1) % 1000000u);
        stem = timeStamp(now) + "-" + seq + "-" + service + "-" + target;
        if (!fs::exists(folder / (stem + ".json"), ec))
            break;
    }

    std::vector<fs::path> written;
    auto undo = [&] {
        for (const fs::path& p : written)
            fs::remove(p, ec);
    };
    for (const Attachment& attachment : attachments) {
        std::string name = stem + "-" + attachment.role + extensionFor(attachment.bytes);
        fs::path path = folder / name;
        if (auto result = writeFileAtomically(path, attachment.bytes); !result) {
            undo();
            return std::unexpected(result.error());
        }
        written.push_back(path);
        message[attachment.role + "File"] = name;
    }
    message["service"] = service;
    message["target"] = target;
    message["sentAt"] = now;
    fs::path path = folder / (stem + ".json");
    if (auto result = writeFileAtomically(path, message.dump(2, ' ', false, Json::error_handler_t::replace)); !result) {
        undo();
        return std::unexpected(result.error());
    }
    return path;
}

std::vector<fs::path> Outbox::messages()
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Paths::outbox(), ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".json")
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kit
