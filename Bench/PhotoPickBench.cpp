// The user's own camera photos (4000 x 3000 JPEG) from the album to the sample server, the way a
// user takes them, every step a tap or a key on the screen's own views (the headless driver's
// fingers, through hit testing and the controls' actions):
//
//   PhotoPickBench composer   a thread's reply composer: the bar's "发表情" (the panel comes up),
//                             the panel's add tile (ReplyComposer::addLocalPhotoDone opens the
//                             picker on its album grid), 8 tiles, "完成" (the picker's
//                             didFinishPickingAssets: ReplyComposer::pickerDidFinish, the pick
//                             stored), then "发送" (ReplyComposer::sendButtonAction: the follow, the
//                             uploads, the reply)
//   PhotoPickBench post       the new-post screen of a discussion: its title typed, the grid's add
//                             tile (FatieViewController::publishCollectionViewCurrentSelectedItemAtIndexPath
//                             opens the picker on its album grid), 20 tiles, "完成"
//                             (FatieViewController::pickerDidFinish: the grid rebuilt), then "发布"
//                             (FatieViewController::publishAction: the uploads, the new post);
//                             it fails (exit 1, saying why) unless the post landed: the app took
//                             it as posted and went back, and the server holds the user's one
//                             post with all 20 pictures
//   PhotoPickBench preview    the picker opened on an album of 10 such photos and, newest, an
//                             8000 x 6000 one and a progressive 6000 x 4000 (24 MP) one: the grid
//                             until every tile shows, then the preview opened on the newest
//                             photo (QPIPCAssetsController::qpGridItemDidTapAction) until its page
//                             shows the whole picture, a swipe back to the 8000 x 6000 one until
//                             it shows, its "choose", close, and "完成"; it fails (exit 1) unless
//                             the 8000 x 6000 photo is handed on. The large photos are made once,
//                             by a child process, and kept under the temporary folder
//
// The main thread runs as the app's does: frames of a sixtieth of a second on the manual clock,
// each the main loop's pending work and a paint of the screen (Bench/FramePump.h), a millisecond
// of wall time apart while workers and the network go on. Each tap and key is a step of its own.
// Each run prints, for the pick and for the send, the main thread's steps: the longest by
// processor time and by the clock, and how many took over 16 ms of processor time; and the app's
// process's peak resident memory (the sample server runs in a child process and prints its own).
// Run one mode per process: the peak is the process's own. The photos are made once, by a child
// process (so their making costs this process nothing), and kept under the temporary folder for
// later runs.
#include "Bench/BenchSupport.h"
#include "Bench/FramePump.h"
#include "Bench/ServerApart.h"
#include "Kit/Core/Clock.h"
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
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Keyboard/KeyBoardTableView.h"
#include "Main/Model/EmojiFaceModel.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPIPCGridItem.h"
#include "Main/Picker/QPIPCPreviewController.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Post/FatieViewController.h"
#include "Main/Post/PublishCollectionView.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Server/CommunityData.h"
#include "Server/SampleServer.h"
#include "Support/HudTexts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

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
    std::string apiBase, ticket;
    std::int64_t theme = 0, topic = 0;

    // What the server held of the bench user's posts when it stopped.
    struct Posts {
        bool known = false; // the child said; false when it ended without a word
        int count = 0;      // the user's posts
        int pictures = 0;   // the pictures of the one with the most
    };

    ServerProcess()
        : apart("photopick", [this](mirel::server::SampleServer& server) { return prepare(server); },
              [this](mirel::server::SampleServer& server) { return report(server); })
    {
        std::istringstream said(apart.said());
        if (!(said >> ticket >> theme >> topic)) {
            std::fprintf(stderr, "the sample server did not start\n");
            std::_Exit(5);
        }
        apiBase = apart.apiBase();
    }

    // Stops the server (the app is done with it) and reads what it held of the user's posts.
    Posts stop()
    {
        Posts posts;
        const std::string line = apart.stop();
        posts.known = std::sscanf(line.c_str(), "%d %d", &posts.count, &posts.pictures) == 2;
        return posts;
    }

private:
    // In the child: the user signed in, a thread picked and its theme followed.
    std::string prepare(mirel::server::SampleServer& server)
    {
        const std::string signedIn = server.community().signIn("photo-pick-bench");
        m_user = server.community().userForTicket(signedIn)->id;
        std::int64_t theme = 0, topic = 0;
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        for (auto& [id, post] : board.posts)
            if (post.kind == 1 && !topic) {
                topic = id;
                theme = post.themeId;
            }
        board.ensureUser(m_user).followedThemes.insert(theme);
        return signedIn + " " + std::to_string(theme) + " " + std::to_string(topic);
    }

    // In the child, once the app is done: its own peak, and the user's posts.
    std::string report(mirel::server::SampleServer& server)
    {
        std::printf("sample server (its own process): peak resident %.0f MB\n", bench::residentMegabytes());
        std::fflush(stdout);
        int count = 0;
        std::size_t pictures = 0;
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        for (const auto& [id, post] : board.posts)
            if (post.author == m_user) {
                ++count;
                pictures = std::max(pictures, post.pics.size());
            }
        return std::to_string(count) + " " + std::to_string(pictures);
    }

    std::int64_t m_user = 0; // the child's: set by prepare, read by report
    bench::ServerApart apart;
};

struct Session {
    Session()
        : app("photopick")
    {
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
    // Started first, before this process has a thread: the child is forked from a plain process.
    ServerProcess server;
    bench::AppHome app;
};

void report(const char* when) { std::printf("%s: the app's process resident %.0f MB, peak so far %.0f MB\n", when, bench::residentMegabytes("VmRSS:"), bench::residentMegabytes()); }

double wallSecondsSince(std::chrono::steady_clock::time_point start) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

// A user's step: a tap or a key, timed as one main-thread step of its own. False when the view
// could not be tapped (not on screen, or covered).
bool act(bench::FramePump& pump, const char* what, const std::function<bool()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = bench::threadMilliseconds();
    const bool done = step();
    pump.figures.add(bench::threadMilliseconds() - cpu, wallSecondsSince(start) * 1000);
    if (!done)
        std::fprintf(stderr, "could not %s\n", what);
    return done;
}

// Frames, a millisecond of wall time apart, until `done` holds or `seconds` of wall time passed.
bool framesUntil(bench::FramePump& pump, const std::function<bool()>& done, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (wallSecondsSince(start) > seconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pump.frame();
    }
    return true;
}

void print(const char* what, const bench::FrameFigures& f)
{
    std::printf("%s: %ld main-thread steps (frames, taps), longest %.1f ms processor / %.1f ms wall, %ld over 16 ms (processor)\n", what,
        f.frames, f.slowest, f.slowestWall, f.over16);
}

// The picker's album grid, once it is on screen with every tile's thumbnail.
std::shared_ptr<mirel::QPIPCAssetsController> albumGrid()
{
    auto picker = mirel::QPImagePickerController::sharedInstance();
    if (!picker->isPresented())
        return nullptr;
    auto grid = std::dynamic_pointer_cast<mirel::QPIPCAssetsController>(picker->topViewController());
    if (!grid || !grid->isLoaded() || grid->assets().empty())
        return nullptr;
    for (const auto& tile : grid->assets())
        if (!tile->thumbnailImageView()->image())
            return nullptr;
    return grid;
}

// Opens nothing itself: after the tap that opened the picker, waits for its album grid, taps
// `count` tiles in the grid's order, then "完成".
bool chooseInAlbum(bench::FramePump& pump, std::size_t count)
{
    if (!framesUntil(pump, [] { return albumGrid() != nullptr; }, 60)) {
        std::fprintf(stderr, "the album grid did not show\n");
        return false;
    }
    pump.frames(20); // the presentation ends
    auto grid = albumGrid();
    if (grid->assets().size() < count) {
        std::fprintf(stderr, "the album grid shows %zu photos\n", grid->assets().size());
        return false;
    }
    kit::Window::layoutAllWindows();
    for (std::size_t i = 0; i < count; ++i) {
        if (!act(pump, "tap a tile", [&] { return kit::driver::tap(*grid->assets()[i]); }))
            return false;
        pump.frame();
    }
    return act(pump, "tap 完成", [&] { return kit::driver::tap(*grid->doneButton()); });
}

// The add tile of the composer's picture panel, where it is on screen.
std::shared_ptr<kit::View> panelAddTile(const std::shared_ptr<kit::View>& root)
{
    if (auto cell = std::dynamic_pointer_cast<mirel::KeyBoardCollectionViewCell>(root);
        cell && cell->emojiFaceModel && cell->emojiFaceModel->addLocalPhoto == mirel::EmojiFaceModel::addTileMarker && !cell->isHidden())
        return cell;
    for (const auto& child : root->subviews())
        if (auto found = panelAddTile(child))
            return found;
    return nullptr;
}

int composer()
{
    Session session;
    kit::Clock::useManual();
    const std::int64_t theme = session.server.theme, topic = session.server.topic;
    albumPhotos(8);
    auto screen = std::make_shared<Thread>(theme, topic);
    auto nav = std::make_shared<mirel::BaseNavViewController>(screen);
    auto window = std::make_shared<kit::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    kit::Window::layoutAllWindows();
    bench::FramePump pump;
    pump.frames(30);
    report("composer ready");
    pump.figures = {};

    auto& c = *screen->composer;
    // The bar's face page ("发表情") opens the picture panel.
    bool picked = act(pump, "tap the bar's picture page", [&] {
        kit::driver::tapAt(kit::driver::screenCenter(*c.sendFaceLabel()));
        return true;
    });
    pump.frames(30); // the panel comes up
    kit::Window::layoutAllWindows();
    picked = picked && act(pump, "tap the panel's add tile", [&] {
        auto tile = panelAddTile(window);
        return tile && kit::driver::tap(*tile);
    });
    const auto pickStart = std::chrono::steady_clock::now();
    picked = picked && chooseInAlbum(pump, 8)
        && framesUntil(pump, [&] { return !mirel::QPImagePickerController::sharedInstance()->isPresented() && c.postImageArrays().size() == 8 && !c.isPreparingPick(); }, 120);
    std::printf("pick of 8: %s, %.2f s from the add tile\n", picked ? "chosen" : "NOT chosen", wallSecondsSince(pickStart));
    print("pick", pump.figures);
    report("after the pick");

    pump.figures = {};
    const auto sendStart = std::chrono::steady_clock::now();
    kit::Window::layoutAllWindows();
    bool sent = picked && act(pump, "tap 发送", [&] { return kit::driver::tap(*c.sendButton()); }) && c.isSending();
    sent = sent && framesUntil(pump, [&] { return !c.isSending(); }, 300);
    pump.frames(10);
    std::printf("send: %s, %zu pictures in the reply, %.2f s\n", sent ? "ended" : "NOT ended", screen->sent, wallSecondsSince(sendStart));
    print("send", pump.figures);
    report("after the send");
    window->setHidden(true);
    return picked && sent && screen->sent == 8 ? 0 : 1;
}

int post()
{
    Session session;
    kit::Clock::useManual();
    albumPhotos(kPhotos);
    auto screen = std::make_shared<mirel::FatieViewController>();
    screen->bbsType = 3; // a discussion takes 20
    bool posted = false; // the server took the post
    screen->finishBlock = [&posted] { posted = true; };
    auto root = std::make_shared<mirel::BaseViewController>();
    auto nav = std::make_shared<mirel::BaseNavViewController>(root);
    auto window = std::make_shared<kit::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(screen, false);
    kit::Window::layoutAllWindows();
    bench::FramePump pump;
    pump.frames(30);
    report("new post ready");
    pump.figures = {};

    // The title first, as the publish button needs one.
    bool picked = act(pump, "tap the title", [&] { return kit::driver::tap(*screen->titleTextField()); })
        && act(pump, "type the title", [] { return kit::driver::type("二十张"); });
    pump.frames(5);
    kit::Window::layoutAllWindows();
    const auto pickStart = std::chrono::steady_clock::now();
    picked = picked && act(pump, "tap the grid's add tile", [&] {
        auto& grid = *screen->publishCollectionView();
        auto tile = grid.kit::CollectionView::cellForItemAtIndexPath(kit::IndexPath::forItem(grid.dataList.size() - 1, 0));
        return tile && kit::driver::tap(*tile);
    });
    picked = picked && chooseInAlbum(pump, kPhotos)
        && framesUntil(pump, [&] {
               return !mirel::QPImagePickerController::sharedInstance()->isPresented() && !screen->isRebuildingGrid()
                   && screen->currentSelectPictures().size() == kPhotos;
           }, 120);
    pump.frames(10);
    std::printf("choice of %d: %s, %.2f s from the add tile\n", kPhotos, picked ? "in the grid" : "NOT in the grid", wallSecondsSince(pickStart));
    print("choose", pump.figures);
    report("after the choice");

    pump.figures = {};
    const auto sendStart = std::chrono::steady_clock::now();
    kit::Window::layoutAllWindows();
    bool published = picked && act(pump, "tap 发布", [&] { return kit::driver::tap(*screen->publishButton()); }) && screen->isPosting();
    published = published && framesUntil(pump, [&] { return !screen->isPosting(); }, 300);
    // What the screen says of the outcome, before it fades; then the pop after a post that landed.
    std::string shown;
    for (const auto& text : mirel::test::hudTexts(*window))
        shown += (shown.empty() ? "" : " / ") + text;
    const bool back = published && framesUntil(pump, [&] { return nav->topViewController() == root; }, 10);
    pump.frames(10);
    std::printf("publish: %s%s%s, %.2f s\n", posted ? "posted" : published ? "ended, NOT posted" : "NOT ended",
        shown.empty() ? "" : ", the screen said: ", shown.c_str(), wallSecondsSince(sendStart));
    print("publish", pump.figures);
    report("after the publish");
    window->setHidden(true);
    // The post counts only once it is the server's with every picture, and the app took it as
    // posted and went back to the screen it came from.
    const ServerProcess::Posts held = session.server.stop();
    if (held.known)
        std::printf("the server holds %d post(s) of the user, the largest with %d pictures\n", held.count, held.pictures);
    const bool landed = held.known && held.count == 1 && held.pictures == kPhotos;
    if (!(picked && published && posted && back && landed)) {
        std::fprintf(stderr, "the post did not land: %s\n",
            !picked ? "the photos were not chosen"
            : !published ? "the publishing did not end"
            : !posted ? "the app did not take it as posted"
            : !back ? "the new-post screen stayed"
            : !held.known ? "the server did not say what it holds"
            : "the server does not hold one post with every picture");
        return 1;
    }
    return 0;
}

// The preview's large photos: an 8000 x 6000 camera photo and a progressive 6000 x 4000 one, the
// newest of the album (their names sort after the others').
struct LargePhoto {
    const char* name;
    int width, height;
    bool progressive;
};
constexpr LargePhoto kLargePhotos[] = {{"IMG_2000.jpg", 8000, 6000, false}, {"IMG_2001.jpg", 6000, 4000, true}};

fs::path largePhotoFolder() { return fs::temp_directory_path() / "mirel-photopick-large"; }

// A large camera-like photo written a row at a time (never held whole), at quality 92 with 4:2:0
// chroma as cameras store them; progressive with libjpeg's own scans when asked.
bool writeLargePhoto(const LargePhoto& photo, int index, const fs::path& file)
{
    const fs::path partial = file.string() + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(photo.width);
    cinfo.image_height = static_cast<JDIMENSION>(photo.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    if (photo.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(photo.width) * 3);
    std::uint32_t seed = 0x7F4A7C15u * static_cast<std::uint32_t>(index + 1);
    const double su = photo.width / 10.0, sv = photo.height / 10.0;
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 27) - 16;
            const double u = x / su, v = y / sv;
            auto channel = [&](double base) { return static_cast<std::uint8_t>(std::clamp(base + grain, 0.0, 255.0)); };
            row[3 * x + 0] = channel(100 + 40 * std::cos(u * 0.7 - v));
            row[3 * x + 1] = channel(120 + 50 * std::sin(v * 1.3 + index * 0.7));
            row[3 * x + 2] = channel(110 + 60 * std::sin(u + index));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool written = std::fclose(out) == 0;
    std::error_code ec;
    fs::rename(partial, file, ec);
    return written && !ec;
}

// Makes the large photos that are missing, in a child process.
void ensureLargePhotos()
{
    fs::create_directories(largePhotoFolder());
    bool complete = true;
    for (const auto& photo : kLargePhotos)
        complete = complete && fs::exists(largePhotoFolder() / photo.name);
    if (complete)
        return;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        int index = 0;
        for (const auto& photo : kLargePhotos) {
            if (!fs::exists(largePhotoFolder() / photo.name) && !writeLargePhoto(photo, index, largePhotoFolder() / photo.name))
                std::_Exit(3);
            ++index;
        }
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

// The preview's page at `index` shows a picture larger than a tile's (the photo read for the
// screen, not the grid's thumbnail).
bool pageShowsWholePicture(mirel::QPPreviewScrollView& pages, int index)
{
    auto page = pages.imageViewAtIndex(index);
    return page && page->image() && page->image()->pixelWidth() > kit::PhotoAsset::thumbnailPixelSize;
}

int preview()
{
    bench::AppHome app("photopick-preview");
    kit::Clock::useManual();
    albumPhotos(10);
    const fs::path album = kit::PhotoLibrary::shared().rootPath() / "Camera";
    for (const auto& photo : kLargePhotos)
        fs::copy_file(largePhotoFolder() / photo.name, album / photo.name, fs::copy_options::overwrite_existing);
    auto screen = std::make_shared<mirel::BaseViewController>();
    auto nav = std::make_shared<mirel::BaseNavViewController>(screen);
    auto window = std::make_shared<kit::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    kit::Window::layoutAllWindows();
    bench::FramePump pump;
    pump.frames(30);
    pump.figures = {};

    std::vector<kit::PhotoAssetPtr> handedOn;
    bool finished = false;
    auto picker = mirel::QPImagePickerController::sharedInstance();
    const auto start = std::chrono::steady_clock::now();
    bool ok = act(pump, "open the picker", [&] {
        mirel::QPImagePickerPresentation presentation;
        presentation.maximumNumberOfPhotosToBeSelected = 8;
        presentation.albumName = "Camera";
        return picker->present(*screen, std::move(presentation),
            [&](const std::vector<kit::PhotoAssetPtr>& assets) {
                handedOn = assets;
                finished = true;
                screen->dismissViewControllerAnimated(false);
            },
            [&](const std::optional<kit::PhotoLibrary::Error>&) {
                finished = true;
                screen->dismissViewControllerAnimated(false);
            });
    });
    ok = ok && framesUntil(pump, [] { return albumGrid() != nullptr; }, 60);
    pump.frames(20); // the presentation ends
    std::printf("grid of %zu photos: %s, %.2f s\n", std::size(kLargePhotos) + 10, ok ? "every tile shows" : "NOT shown", wallSecondsSince(start));
    print("grid", pump.figures);
    const bench::FrameFigures grid = pump.figures;
    pump.figures = {};

    auto assets = ok ? albumGrid() : nullptr;
    std::shared_ptr<mirel::QPIPCPreviewController> preview;
    const int last = assets ? static_cast<int>(assets->assets().size()) - 1 : 0;
    const auto previewStart = std::chrono::steady_clock::now();
    ok = ok && act(pump, "open the preview", [&] {
        assets->qpGridItemDidTapAction(*assets->assets().back());
        preview = std::dynamic_pointer_cast<mirel::QPIPCPreviewController>(picker->presentedViewController());
        return preview != nullptr;
    });
    ok = ok && framesUntil(pump, [&] { return pageShowsWholePicture(*preview->scrollView(), last); }, 60);
    std::printf("preview of the progressive 6000 x 4000 photo: %s, %.2f s\n", ok ? "whole picture shown" : "NOT shown", wallSecondsSince(previewStart));
    pump.frames(20);
    const auto swipeStart = std::chrono::steady_clock::now();
    ok = ok && act(pump, "swipe back a page", [&] {
        auto& pages = *preview->scrollView();
        pages.setContentOffset({(last - 1) * pages.bounds().size.width, 0});
        return pages.currentIndexOfImage() == last - 1;
    });
    ok = ok && framesUntil(pump, [&] { return pageShowsWholePicture(*preview->scrollView(), last - 1); }, 60);
    std::printf("swiped to the 8000 x 6000 photo: %s, %.2f s\n", ok ? "whole picture shown" : "NOT shown", wallSecondsSince(swipeStart));
    ok = ok && act(pump, "tap choose", [&] { return kit::driver::tap(*preview->bottomRightButton()); });
    pump.frames(5);
    ok = ok && act(pump, "tap close", [&] { return kit::driver::tap(*preview->bottomLeftButton()); });
    ok = ok && framesUntil(pump, [&] { return picker->presentedViewController() == nullptr; }, 10);
    pump.frames(20);
    kit::Window::layoutAllWindows();
    ok = ok && act(pump, "tap 完成", [&] { return kit::driver::tap(*assets->doneButton()); });
    ok = ok && framesUntil(pump, [&] { return finished; }, 10);
    pump.frames(10);
    print("preview", pump.figures);
    bench::FrameFigures all = grid;
    all.frames += pump.figures.frames;
    all.over16 += pump.figures.over16;
    all.slowest = std::max(all.slowest, pump.figures.slowest);
    all.slowestWall = std::max(all.slowestWall, pump.figures.slowestWall);
    print("picker, grid and preview", all);
    std::printf("peak resident %.0f MB\n", bench::residentMegabytes());
    window->setHidden(true);
    // What is handed on is the photo itself: the 8000 x 6000 file, whole.
    const bool whole = handedOn.size() == 1 && handedOn[0]->fileName() == kLargePhotos[0].name && handedOn[0]->bytes()
        && handedOn[0]->bytes()->size() == fs::file_size(album / kLargePhotos[0].name);
    if (!ok || !whole) {
        std::fprintf(stderr, "%s\n", !ok ? "the preview run did not end" : "the chosen photo was not handed on whole");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "composer" && mode != "post" && mode != "preview") {
        std::fprintf(stderr, "usage: %s composer|post|preview\n", argv[0]);
        return 2;
    }
    kit::giveBackLargeBuffers(); // as the app's start does
    ensurePhotos();
    if (mode == "preview") {
        ensureLargePhotos();
        return preview();
    }
    return mode == "composer" ? composer() : post();
}
