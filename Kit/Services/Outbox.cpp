/*
 * Delivers messages by writing them as files, and reads picture formats and sizes straight from
 * header bytes. deliver checks the names, picks an unused stem, writes the attachments and then
 * the JSON that refers to them, undoing the attachments if a write fails. The stem starts with a
 * time stamp and a counter, which lets messages recover the sending order by sorting paths. The
 * picture helpers rely on extensionFor having recognised the signature first.
 */
#include "Kit/Services/Outbox.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <ctime>
#include <optional>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

namespace {

// These names become parts of file names, so separators and dots are refused: "a/b" and ".." both
// fail. The cast matters because isalnum is undefined for negative values.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name.size() > 32)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// UTC keeps stamps from jumping with time zones or daylight saving, and the fixed width makes text
// order equal time order: 0 gives "19700101-000000".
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

// Without the cast, bytes from 0x80 up could turn negative and spoil the shifts. The index isn't
// checked, so callers test the size first.
unsigned byteAt(const std::string& b, size_t i)
{
    return static_cast<unsigned char>(b[i]);
}

// Width and height from a PNG's IHDR chunk.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::string& b)
{
    // The 8-byte signature and the chunk's length and type take 16 bytes; width and height follow
    // as big-endian words, so 00 00 01 00 reads as 256.
    if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    auto be32 = [&](size_t i) {
        return (std::uint32_t(byteAt(b, i)) << 24) | (byteAt(b, i + 1) << 16) | (byteAt(b, i + 2) << 8) | byteAt(b, i + 3);
    };
    return std::pair {be32(16), be32(20)};
}

// Width and height from a JPEG's first start-of-frame marker.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpegSize(const std::string& b)
{
    // Skips the two-byte start marker. The loop condition guarantees that a marker and its length
    // field can be read.
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (byteAt(b, i) != 0xFF)
            return std::nullopt;
        unsigned marker = byteAt(b, i + 1);
        // Moves on by one byte only, since the second 0xFF may itself begin the real marker.
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // These markers stand alone, with no length field to skip.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // end of picture or scan data before any frame header
        // The length includes its own two bytes, so less than 2 is invalid. A segment at offset 2
        // with length 16 puts the next marker at 2 + 2 + 16 = 20.
        size_t length = (byteAt(b, i + 2) << 8) | byteAt(b, i + 3);
        if (length < 2)
            return std::nullopt;
        // C4, C8 and CC fall inside the range but don't introduce a frame.
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (i + 9 > b.size())
                return std::nullopt;
            // One precision byte precedes the sizes, and height comes before width, so the pair is
            // put in order on return.
            std::uint32_t height = (byteAt(b, i + 5) << 8) | byteAt(b, i + 6);
            std::uint32_t width = (byteAt(b, i + 7) << 8) | byteAt(b, i + 8);
            return std::pair {width, height};
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// A GIF's logical screen size and the number of its frames, walking the blocks without
// decoding them. The count stops where the data is damaged or cut short.
std::pair<std::uint32_t, std::uint32_t> gifScreen(const std::string& b)
{
    // GIF numbers are little-endian, low byte first.
    return {byteAt(b, 6) | (byteAt(b, 7) << 8), byteAt(b, 8) | (byteAt(b, 9) << 8)};
}

std::int64_t gifFrames(const std::string& b)
{
    size_t i = 13;
    // The high bit announces a colour table of 2^(n+1) three-byte entries, n being the low three
    // bits. For 0xF7, n is 7, so 768 bytes are skipped and i becomes 781.
    if (byteAt(b, 10) & 0x80)
        i += 3u * (1u << ((byteAt(b, 10) & 0x07) + 1));
    std::int64_t frames = 0;
    // Each sub-block is a length byte and that many bytes; a zero length ends the run. False means
    // the data ran out before that.
    auto skipSubBlocks = [&]() {
        while (i < b.size()) {
            size_t n = byteAt(b, i);
            i += 1 + n;
            if (n == 0)
                return true;
        }
        return false;
    };
    while (i < b.size()) {
        unsigned block = byteAt(b, i);
        if (block == 0x3B) // trailer
            break;
        if (block == 0x21) { // extension: label, then sub-blocks
            i += 2;
            if (!skipSubBlocks())
                break;
        } else if (block == 0x2C) { // image descriptor, optional local table, LZW size, data
            if (i + 10 > b.size())
                break;
            unsigned flags = byteAt(b, i + 9);
            i += 10;
            if (flags & 0x80)
                i += 3u * (1u << ((flags & 0x07) + 1));
            i += 1;
            if (i > b.size() || !skipSubBlocks())
                break;
            // Counted only once its terminator was found, so a frame cut short is left out.
            ++frames;
        } else {
            break;
        }
    }
    return frames;
}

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

Json Outbox::describePicture(const std::string& bytes)
{
    std::string extension = extensionFor(bytes);
    Json out = {{"bytes", bytes.size()}, {"format", extension.substr(1)}};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    if (extension == ".png") {
        size = pngSize(bytes);
    } else if (extension == ".jpg") {
        size = jpegSize(bytes);
    } else if (extension == ".gif" && bytes.size() >= 13) {
        size = gifScreen(bytes);
        out["frames"] = gifFrames(bytes);
    }
    // When no size could be read, the keys are absent, not zero.
    if (size) {
        out["width"] = size->first;
        out["height"] = size->second;
    }
    return out;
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
        // The remainder keeps the counter at six digits, e.g. 42 as "000042", so names keep their
        // width.
        std::snprintf(seq, sizeof seq, "%06u", g_sequence.fetch_add(1) % 1000000u);
        stem = timeStamp(now) + "-" + seq + "-" + service + "-" + target;
        if (!fs::exists(folder / (stem + ".json"), ec))
            break;
    }

    std::vector<fs::path> written;
    // Removes the pictures already written, so a failed delivery leaves no strays. The error_code
    // form keeps a failed removal from throwing over the original error.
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
        // Role "thumb" yields "thumbFile", holding a bare name relative to the folder. Roles
        // should differ within a message, because they form both the key and the file name.
        message[attachment.role + "File"] = name;
    }
    // Set last, so these override any fields of the same name from the caller.
    message["service"] = service;
    message["target"] = target;
    message["sentAt"] = now;
    fs::path path = folder / (stem + ".json");
    // The replace handler substitutes invalid UTF-8; the default one would throw.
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
    // A folder that can't be opened gives an empty list, since the iterator then equals its end.
    for (const auto& entry : fs::directory_iterator(Paths::outbox(), ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".json")
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kit
