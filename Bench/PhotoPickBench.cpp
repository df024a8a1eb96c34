// The user's own camera photos (4000 x 3000 JPEG) from the album to the sample server, the way the
// app takes them:
//
//   PhotoPickBench composer   8 photos picked for a thread reply in the composer, then sent
//   PhotoPickBench post       20 photos chosen in the new-post grid, then published
//
// Each run prints the app's process's peak resident memory before and after (the sample server
// runs in a child process and prints its own), and the main loop's
// longest step over the pick and over the send (MainLoopGaps: wall clock and main-thread
// processor time). Run one mode per process: the peak is the process's own. The photos are made
// once, by a child process (so their making costs this process nothing), and kept under the
// temporary folder for later runs.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Device/PhotoAsset.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Post/FatieViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Server/CommunityData.h"
#include "Server/SampleServer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kPhotos = 20;

fs::path photoFolder() { return fs::temp_directory_path() / "mirel-photopick-camera-4000x3000"; }

std::string photoName(int i) { return "IMG_" + std::to_string(1000 + i) + ".jpg"; }

// A camera-like photo: soft light over the frame and sensor grain, so it compresses as a photo
// does (a few megabytes at quality 0.92), distinct per photo.
void makePhoto(int index, const fs::path& file)
{
    kit::Bitmap bitmap = kit::Bitmap::make(kWidth, kHeight);
    std::uint32_t seed = 0x9E3779B9u * static_cast<std::uint32_t>(index + 1);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 27) - 16;
            const double u = x / 400.0, v = y / 300.0;
            auto channel = [&](double base) { return static_cast<std::uint8_t>(std::clamp(base + grain, 0.0, 255.0)); };
            row[4 * x + 0] = channel(110 + 60 * std::sin(u + index));
            row[4 * x + 1] = channel(120 + 50 * std::sin(v * 1.3 + index * 0.7));
            row[4 * x + 2] = channel(100 + 40 * std::cos(u * 0.7 - v));
            row[4 * x + 3] = 255;
        }
    }
    auto jpeg = kit::JpegCodec::encode(bitmap, 0.92);
    if (!jpeg)
        std::_Exit(3);
    std::ofstream(file, std::ios::binary) << *jpeg;
}

// Makes the photos that are missing, in a child process.
void ensurePhotos()
{
    fs::create_directories(photoFolder());
    bool complete = true;
    for (int i = 0; i < kPhotos; ++i)
        complete = complete && fs::exists(photoFolder() / photoName(i));
    if (complete)
        return;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < kPhotos; ++i)
            if (!fs::exists(photoFolder() / photoName(i)))
                makePhoto(i, photoFolder() / photoName(i));
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

// The photos as the album lists them (copied into the app home's album folder).
std::vector<kit::PhotoAssetPtr> albumPhotos(int count)
{
    const fs::path album = kit::PhotoLibrary::shared().rootPath() / "Camera";
    fs::create_directories(album);
    std::vector<kit::PhotoAssetPtr> assets;
    for (int i = 0; i < count; ++i) {
        fs::copy_file(photoFolder() / photoName(i), album / photoName(i), fs::copy_options::overwrite_existing);
        assets.push_back(std::make_shared<kit::PhotoAsset>(album / photoName(i), "Camera", kit::PhotoAsset::Kind::Photo));
    }
    return assets;
}

// A thread screen as small as a composer needs.
class Thread : public mirel::BaseViewController, public mirel::ReplyComposerHost {
public:
    Thread(std::int64_t theme, std::int64_t topic)
        : m_theme(theme)
        , m_topic(topic)
    {
    }
    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        composer = mirel::ReplyComposer::install(std::shared_ptr<ReplyComposerHost>(kit::sharedFrom(this)), mirel::ReplyComposer::threadConfiguration());
    }
    kit::ViewController& composerScreen() override { return *this; }
    std::int64_t composerThemeId() const override { return m_theme; }
    std::int64_t composerTopicId() const override { return m_topic; }
    void composerDidPostReply(const mirel::ComposerOwnReply& reply) override { sent = reply.pictures.size(); }

    std::shared_ptr<mirel::ReplyComposer> composer;
    std::size_t sent = 0;

private:
    std::int64_t m_theme, m_topic;
};

// The sample server runs in a child process of its own, so the peak printed for this process is
// the app's alone: the server decodes every upload it takes (a whole photo each, a few at a
// time), which is its memory, not the app's. The child signs the user in, picks a thread and
// follows its theme, says where it listens, and prints its own peak when the app is done.
struct ServerProcess {
    pid_t pid = -1;
    int keepAlive = -1; // closed by the app when it is done: the child then stops
    std::string apiBase, ticket;
    std::int64_t theme = 0, topic = 0;

    ServerProcess()
    {
        int ready[2], alive[2];
        if (::pipe(ready) != 0 || ::pipe(alive) != 0)
            std::_Exit(4);
        std::fflush(stdout);
        pid = fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(alive[1]);
            serve(ready[1], alive[0]);
            std::_Exit(0);
        }
        ::close(ready[1]);
        ::close(alive[0]);
        keepAlive = alive[1];
        std::string line;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(ready[0]);
        char base[256] = {}, key[512] = {};
        long long th = 0, tp = 0;
        if (std::sscanf(line.c_str(), "%255s %511s %lld %lld", base, key, &th, &tp) != 4) {
            std::fprintf(stderr, "the sample server did not start\n");
            std::_Exit(5);
        }
        apiBase = base, ticket = key, theme = th, topic = tp;
    }
    ~ServerProcess()
    {
        ::close(keepAlive);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    static void serve(int ready, int alive)
    {
        std::int64_t theme = 0, topic = 0;
        std::string line;
        {
            bench::ServerHome home("photopick-server");
            const std::string ticket = home.server.community().signIn("photo-pick-bench");
            const std::int64_t user = home.server.community().userForTicket(ticket)->id;
            {
                auto& board = home.server.community().board();
                std::scoped_lock lock(board.mutex());
                for (auto& [id, post] : board.posts)
                    if (post.kind == 1 && !topic) {
                        topic = id;
                        theme = post.themeId;
                    }
                board.ensureUser(user).followedThemes.insert(theme);
            }
            line = home.server.apiBase() + " " + ticket + " " + std::to_string(theme) + " " + std::to_string(topic) + "\n";
            if (::write(ready, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                std::_Exit(6);
            ::close(ready);
            char c;
            while (::read(alive, &c, 1) > 0) {
            }
            std::printf("sample server (its own process): peak resident %.0f MB\n", bench::residentMegabytes());
            std::fflush(stdout);
        }
    }
};

struct Session {
    Session()
        : home(fs::temp_directory_path() / ("mirel-photopick-bench-" + std::to_string(::getpid())))
    {
        fs::create_directories(home);
        kit::Paths::setHome(home);
        kit::HttpClient::globalInit();
        kit::RunLoop::main().bindToCurrentThread();
        mirel::AppConfig config;
        config.setApiUrl(server.apiBase);
        mirel::AppConfig::shared() = config;
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, server.ticket);
        mirel::AppSettings::setBool(mirel::SettingsKeys::firstSendBBS, true);
        auto user = std::make_shared<mirel::UserInfoModel>();
        user->name = "测图者";
        mirel::LoginModel::shareLoginModel().userInfoModel = user;
        auto& store = mirel::SQLiteManager::shareSQLiteManager();
        store.initNearByDatabase();
        store.initMyFavoriteDatabase();
        store.initMadeDatabase();
    }
    ~Session()
    {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // Started first, before this process has a thread: the child is forked from a plain process.
    ServerProcess server;
    fs::path home;
};

void report(const char* when) { std::printf("%s: the app's process resident %.0f MB, peak so far %.0f MB\n", when, bench::residentMegabytes("VmRSS:"), bench::residentMegabytes()); }

int composer()
{
    Session session;
    const std::int64_t theme = session.server.theme, topic = session.server.topic;
    auto photos = albumPhotos(8);
    auto screen = std::make_shared<Thread>(theme, topic);
    auto nav = std::make_shared<mirel::BaseNavViewController>(screen);
    auto window = std::make_shared<kit::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    kit::Window::layoutAllWindows();
    kit::RunLoop::main().runPending();
    report("composer ready");

    bench::MainLoopGaps pick;
    auto& c = *screen->composer;
    pick.step([&] { c.addLocalPhotoDone(); });
    pick.runUntil([] { return !mirel::QPImagePickerController::sharedInstance()->isBeingPresented(); }, 10);
    pick.step([&] { mirel::QPImagePickerController::sharedInstance()->didFinishPickingAssets(photos); });
    timespec a {}, b {};
    clock_gettime(CLOCK_MONOTONIC, &a);
    const bool picked = pick.runUntil([&] { return c.postImageArrays().size() == 8 && !c.isPreparingPick(); }, 120);
    clock_gettime(CLOCK_MONOTONIC, &b);
    std::printf("pick of 8: %s in %.2f s\n", picked ? "chosen" : "NOT chosen", (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9);
    pick.print("pick");
    report("after the pick");

    bench::MainLoopGaps send;
    clock_gettime(CLOCK_MONOTONIC, &a);
    send.step([&] { c.sendButtonAction(); });
    const bool sent = send.runUntil([&] { return !c.isSending(); }, 300);
    clock_gettime(CLOCK_MONOTONIC, &b);
    std::printf("send: %s, %zu pictures in the reply, %.2f s\n", sent ? "ended" : "NOT ended", screen->sent, (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9);
    send.print("send");
    report("after the send");
    window->setHidden(true);
    return picked && sent && screen->sent == 8 ? 0 : 1;
}

int post()
{
    Session session;
    auto photos = albumPhotos(kPhotos);
    auto screen = std::make_shared<mirel::FatieViewController>();
    screen->bbsType = 3; // a discussion takes 20
    auto root = std::make_shared<mirel::BaseViewController>();
    auto nav = std::make_shared<mirel::BaseNavViewController>(root);
    auto window = std::make_shared<kit::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(screen, false);
    kit::Window::layoutAllWindows();
    kit::RunLoop::main().runPending();
    report("new post ready");

    bench::MainLoopGaps pick;
    pick.step([&] { screen->pickerDidFinish(photos); });
    const bool picked = pick.runUntil([&] { return !screen->isRebuildingGrid() && screen->currentSelectPictures().size() == kPhotos; }, 120);
    pick.step([] { kit::Window::layoutAllWindows(); });
    std::printf("choice of %d: %s\n", kPhotos, picked ? "in the grid" : "NOT in the grid");
    pick.print("choose");
    report("after the choice");

    screen->titleTextField()->setText("二十张");
    kit::NotificationCenter::defaultCenter().post(kit::TextField::textDidChangeNotification, screen->titleTextField().get());
    bench::MainLoopGaps send;
    send.step([&] { screen->publishAction(); });
    const bool published = send.runUntil([&] { return !screen->isPosting(); }, 300);
    std::printf("publish: %s\n", published ? "ended" : "NOT ended");
    send.print("publish");
    report("after the publish");
    window->setHidden(true);
    return picked && published ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "composer" && mode != "post") {
        std::fprintf(stderr, "usage: %s composer|post\n", argv[0]);
        return 2;
    }
    kit::giveBackLargeBuffers(); // as the app's start does
    ensurePhotos();
    return mode == "composer" ? composer() : post();
}
