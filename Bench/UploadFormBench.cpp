// Large pictures posted to the sample server in the app's upload form (the picture twice, as a
// field and as a file part, beside its short fields), from outside: starts the built
// mirel-server on a free loopback port and prints, for each picture, whether it was stored and
// served back byte for byte, the server's processor time for the upload and how far its peak
// resident memory rose over what it held before.
//
//   build/UploadFormBench pictures [--server PATH]
//   build/UploadFormBench flood [--share-mb N] [--server PATH]
//   build/UploadFormBench bodies [--server PATH]
//
// pictures  a camera photo (6000 x 4000, about 6.6 MB), 30-s 1080p screen recordings (300 frames
//           at 10 a second, written by the app's own GIF writer), the largest recording of whole
//           1080p frames the check takes and one frame more, and two panoramas
// flood     one address uploading the camera photo and posting each, as fast as it is answered,
//           against a server whose share of the disk per address is N MiB (default 512); it
//           stops at the first refusal (at most 2 000 uploads or 120 s), prints what the address
//           stored and what its data folder holds, and that another address still stores
// bodies    16 clients, each from an address of its own, sending the app's form of a picture at
//           the cap (10 MiB of noise: the server refuses it as damaged after reading it whole)
//           over and over for 20 s; prints the server's resident memory at the start, at most
//           during and after, and how the forms were answered
//
// Bounded: 127.0.0.1 only; at most 16 clients and 20 s.
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Server/PostService.h"
#include "Support/ChildProcess.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A number from the server's /proc status ("VmHWM:", "VmRSS:"), in MiB.
double statusMegabytes(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key))
            return std::atof(line.c_str() + key.size()) / 1024.0;
    }
    return -1;
}

// The server's processor time so far (user and system, every thread), in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const auto space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // utime and stime are the 14th and 15th fields; the list starts at the 3rd.
    return fields.size() > 13 ? (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(::sysconf(_SC_CLK_TCK)) : -1;
}

// Starts the peak resident memory again from what the server holds now.
void resetPeak(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// A picture of opaque pixels, each `colour(x, y)` (0xRRGGBB).
template<class Colour>
kit::Bitmap picture(int width, int height, Colour colour)
{
    kit::Bitmap bitmap = kit::Bitmap::make(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap.row(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | colour(x, y);
    }
    return bitmap;
}

// A camera photo as a phone keeps it: 6000 x 4000, with grain enough to weigh about 6.6 MB.
std::string cameraPhoto()
{
    std::uint32_t seed = 7;
    const kit::Bitmap pixels = picture(6000, 4000, [&](int x, int y) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t grain = (seed >> 16) % 13;
        return 0xFF000000u | ((x / 24 + grain) & 0xFF) << 16 | ((y / 16 + grain) & 0xFF) << 8 | (((x + y) / 40 + grain) & 0xFF);
    });
    return kit::JpegCodec::encode(pixels, 0.9).value();
}

// A panorama: a smooth sky over a grainy ground.
std::string panorama(int width, int height)
{
    std::uint32_t seed = 11;
    const kit::Bitmap pixels = picture(width, height, [&](int x, int y) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t grain = y * 3 > height * 2 ? (seed >> 16) % 8 : 0;
        return 0xFF000000u | ((x * 255 / width + grain) & 0xFF) << 16 | ((y * 200 / height + grain) & 0xFF) << 8 | 0xC0u;
    });
    return kit::JpegCodec::encode(pixels, 0.9).value();
}

// A 1080p screen recording of `frames` frames at 10 a second, written by the app's GIF writer:
// lines of text-like strokes scrolling up by `step` pixels a frame (a line every few frames
// scrolls a little of the screen a frame, as reading does; half a line every frame makes every
// frame whole, as a fast scroll does), a cursor blinking; text down to `textHeight`.
std::string screenRecording(int frames, int step, int textHeight = 1080)
{
    kit::GifFrameWriter writer(0, {});
    for (int t = 0; t < frames; ++t) {
        const int scroll = step == 0 ? (t / 4) * 28 : (t % 2) * step;
        const kit::Bitmap frame = picture(1920, 1080, [&](int x, int y) {
            const int line = (y + scroll) / 28;
            const bool ink = y < textHeight && ((y + scroll) % 28) < 14 && x < 1700 - (line * 37) % 600 && ((x / 7 + line) * 2654435761u >> 9) % 5 != 0
                && ((x * 31 + (y + scroll) * 17) % 11) < 6;
            const bool cursor = t % 10 < 5 && x >= 1700 && x < 1704 && y >= 1000 && y < 1028;
            return ink || cursor ? 0x202020u : 0xF4F4F4u;
        });
        if (!writer.add(frame, 0.1))
            return {};
    }
    return writer.finish().value_or(std::string());
}

// The frames of a one-frame GIF written again `count` times: a recording of whole frames, as a
// recorder that writes every frame whole makes of a still screen.
std::string wholeFrames(const std::string& one, int count)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(one[i]); };
    std::size_t i = 13 + ((at(10) & 0x80) ? 3u << ((at(10) & 0x07) + 1) : 0u);
    while (at(i) == 0x21 && at(i + 1) == 0xFF) { // the loop block
        i += 2;
        while (at(i) != 0)
            i += at(i) + 1u;
        ++i;
    }
    std::string out = one.substr(0, i);
    for (int n = 0; n < count; ++n)
        out.append(one, i, one.size() - 1 - i);
    return out + ";";
}

// What checking a GIF costs by its headers, and what its bytes allow, in millions of pixels; "-"
// for a still picture.
std::string checkCost(const std::string& bytes)
{
    if (kit::ImageDecoder::formatOf(bytes) != kit::ImageFormat::Gif)
        return "-";
    const auto layout = kit::GifFrameReader::layoutOf(bytes);
    char text[96];
    std::snprintf(text, sizeof text, "%zu frames, %.0f of %.0f M pixels", layout.frames.size(), mirel::server::PostService::checkPixels(layout) / 1e6,
        mirel::server::PostService::checkPixelsAllowed(bytes.size()) / 1e6);
    return text;
}

struct Posted {
    bool stored = false;
    bool servedBack = false;
    std::string said;
    double seconds = 0;
};

httplib::MultipartFormDataItems appForm(const std::string& bytes)
{
    // As the app's request layer builds it: every parameter as a field, then the picture again
    // as a file part.
    return {{"image", bytes, "", ""}, {"tp", "1", "", ""}, {"image", bytes, "upload.png", "multipart/form-data"}};
}

Posted post(httplib::Client& client, const std::string& ticket, const std::string& bytes)
{
    Posted out;
    const auto start = Clock::now();
    auto result = client.Post("/storage/mobile/image/upload", {{"ticket", ticket}}, appForm(bytes));
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result) {
        out.said = "no answer";
        return out;
    }
    auto reply = kit::parseJson(result->body);
    if (!reply || !reply->is_object()) {
        out.said = "HTTP " + std::to_string(result->status);
        return out;
    }
    out.stored = reply->value("rt", 0) == 1;
    out.said = out.stored ? reply->value("file_path", "") : reply->value("message", "");
    if (out.stored) {
        auto served = client.Get("/pic/" + out.said);
        out.servedBack = served && served->status == 200 && served->body == bytes;
    }
    return out;
}

std::string signIn(httplib::Client& client, const std::string& device)
{
    auto result = client.Post("/api/sign_in", "device_id=" + device + "&tp=1", "application/x-www-form-urlencoded");
    if (!result)
        return "";
    auto reply = kit::parseJson(result->body);
    return reply && reply->is_object() ? reply->value("t", "") : "";
}

std::unique_ptr<httplib::Client> clientFrom(const std::string& address, int port)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_interface(address);
    client->set_read_timeout(120, 0);
    client->set_write_timeout(120, 0);
    return client;
}

int runPictures(kit::test::ChildProcess& server, int port)
{
    auto client = clientFrom("127.0.0.1", port);
    const std::string ticket = signIn(*client, "upload-form-bench");
    // The largest recording of whole 1080p frames the check takes: as many as the ceiling holds.
    const int most = static_cast<int>((mirel::server::PostService::kMaxCheckPixels - 1920 * 1080) / (1920 * 1080));
    struct Picture {
        std::string name;
        std::string bytes;
    };
    std::vector<Picture> pictures {
        {"a 6000 x 4000 camera photo", cameraPhoto()},
        {"a 30-s 1080p screen recording, read", screenRecording(300, 0)},
        {"a 30-s 1080p screen recording, scrolled", screenRecording(300, 14)},
        {"the largest taken: " + std::to_string(most) + " whole 1080p frames", wholeFrames(screenRecording(1, 0, 240), most)},
        {"one frame more", wholeFrames(screenRecording(1, 0, 240), most + 1)},
        {"a 12000 x 1000 panorama", panorama(12000, 1000)},
        {"a 16000 x 4000 panorama", panorama(16000, 4000)},
    };
    int failures = 0;
    for (const Picture& p : pictures) {
        resetPeak(server.pid());
        const double rss = statusMegabytes(server.pid(), "VmRSS:"), cpu = cpuSeconds(server.pid());
        const Posted posted = post(*client, ticket, p.bytes);
        const double cpuAfter = cpuSeconds(server.pid()), peak = statusMegabytes(server.pid(), "VmHWM:");
        std::printf("%s: %.2f MB (%s): %s%s; %.2f s by the clock, the server's processor %.2f s, its resident %.1f MB, peak +%.1f MB\n",
            p.name.c_str(), p.bytes.size() / 1e6, checkCost(p.bytes).c_str(), posted.stored ? "stored" : ("refused: " + posted.said).c_str(),
            posted.stored ? (posted.servedBack ? ", served back byte for byte" : ", NOT served back as sent") : "", posted.seconds, cpuAfter - cpu, rss,
            peak - rss);
        failures += posted.stored == posted.servedBack && (posted.stored || p.name == "one frame more") ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int runFlood(kit::test::ChildProcess& server, int port, const std::filesystem::path& folder)
{
    auto flooder = clientFrom("127.0.0.1", port);
    const std::string ticket = signIn(*flooder, "upload-form-flooder");
    const std::string photo = cameraPhoto();
    const auto start = Clock::now();
    int stored = 0;
    Posted last;
    for (int i = 0; i < 2000 && Clock::now() - start < std::chrono::seconds(120); ++i) {
        last = post(*flooder, ticket, photo);
        if (!last.stored)
            break;
        ++stored;
        // Posted at once: a posted picture stays on disk for good.
        flooder->Post("/api/theme/1/topic/add", {{"ticket", ticket}}, "title=t&content=c&bbs_type=3&pics=" + last.said, "application/x-www-form-urlencoded");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::uintmax_t onDisk = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        onDisk += entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
    std::printf("one address: %d photos of %.2f MB stored and posted in %.1f s (%.0f MB/s), then %s\n", stored, photo.size() / 1e6, seconds,
        stored * photo.size() / 1e6 / seconds, last.stored ? "time or count ran out" : ("refused: " + last.said).c_str());
    std::printf("the data folder holds %.1f MiB; the server's resident memory %.1f MB\n", static_cast<double>(onDisk) / (1 << 20),
        statusMegabytes(server.pid(), "VmRSS:"));
    auto other = clientFrom("127.0.0.2", port);
    const Posted another = post(*other, signIn(*other, "upload-form-bystander"), photo);
    std::printf("another address's photo: %s\n", another.stored ? "stored" : ("refused: " + another.said).c_str());
    return !last.stored && another.stored ? 0 : 1;
}

int runBodies(kit::test::ChildProcess& server, int port)
{
    std::string noise(mirel::server::PostService::kMaxUploadBytes, '\0');
    std::uint32_t seed = 3;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    noise[0] = '\xFF', noise[1] = '\xD8', noise[2] = '\xFF'; // a JPEG's start, so it is decoded
    const double before = statusMegabytes(server.pid(), "VmRSS:");
    resetPeak(server.pid());
    std::atomic<int> answered {0}, refusedBusy {0}, other {0};
    const auto end = Clock::now() + std::chrono::seconds(20);
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
        clients.emplace_back([&, i] {
            auto client = clientFrom("127.0.1." + std::to_string(1 + i), port);
            const std::string ticket = signIn(*client, "upload-form-body-" + std::to_string(i));
            while (Clock::now() < end) {
                const Posted posted = post(*client, ticket, noise);
                ++(posted.said == mirel::server::PostService::kBusy || posted.said == "HTTP 503" ? refusedBusy : posted.said == "图片已损坏，请换一张" ? answered : other);
            }
        });
    }
    for (auto& t : clients)
        t.join();
    const double peak = statusMegabytes(server.pid(), "VmHWM:");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("16 clients sending %.1f MB forms for 20 s: %d read whole and refused as damaged, %d told busy, %d otherwise\n",
        2 * noise.size() / 1e6, answered.load(), refusedBusy.load(), other.load());
    std::printf("server memory (RSS): %.1f MB at the start; %.1f MB at most; %.1f MB 3 s after\n", before, peak, statusMegabytes(server.pid(), "VmRSS:"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    std::string program;
    int shareMb = 512;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--server") && i + 1 < argc)
            program = argv[++i];
        else if (!std::strcmp(argv[i], "--share-mb") && i + 1 < argc)
            shareMb = std::atoi(argv[++i]);
        else
            mode.clear();
    }
    if ((mode != "pictures" && mode != "flood" && mode != "bodies") || shareMb < 1 || shareMb > 8192) {
        std::fprintf(stderr, "usage: UploadFormBench pictures|flood|bodies [--share-mb N (1-8192)] [--server PATH]\n");
        return 2;
    }
    if (program.empty()) {
        auto built = kit::test::builtProgram("mirel-server");
        if (!built) {
            std::fprintf(stderr, "UploadFormBench: mirel-server is not built\n");
            return 2;
        }
        program = built->string();
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("upload-form-bench-" + std::to_string(::getpid()));
    kit::test::ChildProcess server({program, "--port", "0", "--data", folder.string(), "--pictures-max-mb-per-address", std::to_string(shareMb)});
    auto line = server.started() ? server.waitForLine("http://127.0.0.1:", 10) : std::nullopt;
    if (!line) {
        std::fprintf(stderr, "UploadFormBench: the server did not start\n");
        return 1;
    }
    const int port = std::atoi(line->c_str() + line->rfind(':') + 1);
    const int status = mode == "pictures" ? runPictures(server, port) : mode == "flood" ? runFlood(server, port, folder) : runBodies(server, port);
    server.signal(SIGTERM);
    server.wait(30);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
