#include "Main/Support/PictureFileAct.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Store/PictureKey.h"
#include "Main/Support/UIUtilTool.h"

#include <utility>

namespace mirel {

namespace {

// The spinner of an act waiting for its file. The user leaving the screen takes the view it
// stands over, and the spinner with it, out of the window: that is when the wait hears of it.
class ActWaitSign final : public kit::ProgressHud {
public:
    using kit::ProgressHud::ProgressHud;
    const char* className() const override { return "ActWaitSign"; }

    std::function<void()> onLeaving;

    void willMoveToWindow(kit::Window* window) override
    {
        kit::ProgressHud::willMoveToWindow(window);
        if (!window && onLeaving)
            std::exchange(onLeaving, {})();
    }
};

// One act's wait for its file (and key): the sign standing over the screen, the fetch, and
// whether the user has left meanwhile (then nothing more happens for it).
struct ActWait {
    std::shared_ptr<ActWaitSign> sign;
    std::shared_ptr<kit::ImageDownloadToken> token;
    PictureKey::Wait key; // the file's key being worked out for the act
    bool left = false;

    // The wait is over: the sign fades out and leaves its view.
    void end()
    {
        if (!sign)
            return;
        sign->onLeaving = {};
        sign->hide(true);
        sign.reset();
    }
};

// A wait under a sign over `view`; with OnLeaving::Ends the user leaving that view marks it left
// and cancels its fetch (once one is under way).
std::shared_ptr<ActWait> startWait(const std::weak_ptr<kit::View>& view, OnLeaving onLeaving)
{
    auto wait = std::make_shared<ActWait>();
    if (auto shown = view.lock()) {
        wait->sign = std::make_shared<ActWaitSign>(shown->bounds());
        shown->addSubview(wait->sign);
        wait->sign->show(true);
        if (onLeaving == OnLeaving::Ends && shown->window()) {
            std::weak_ptr<ActWait> weakWait = wait;
            wait->sign->onLeaving = [weakWait] {
                auto wait = weakWait.lock();
                if (!wait)
                    return;
                wait->left = true;
                if (wait->token)
                    wait->token->cancel();
                wait->key.reset(); // a key nobody else waits for stops
                // The view tree is being changed now: the sign leaves its view on the next turn,
                // so a screen the user comes back to shows none.
                kit::dispatchMainAsync([sign = std::move(wait->sign)] { sign->hide(false); });
            };
        }
    }
    return wait;
}

// Fetches the file for `address` under a sign over `view`, then hands `then` the file and the
// wait (still showing its sign: `then` ends it). The failures are said here.
std::shared_ptr<kit::ImageDownloadToken> fetchForAct(const std::string& address, const std::weak_ptr<kit::View>& view, OnLeaving onLeaving,
    std::function<void(const kit::PictureFile& file, const std::shared_ptr<ActWait>& wait)> then)
{
    auto wait = startWait(view, onLeaving);
    wait->token = kit::ImageDownloader::shared().fetchFile(address,
        [wait, view, then = std::move(then)](const std::expected<kit::PictureFile, std::string>& file) {
            if (wait->left)
                return;
            if (file && !file->empty()) {
                then(*file, wait);
                return;
            }
            wait->end();
            if (!file && file.error() == "cancelled")
                return;
            sayUnavailable(view);
        });
    return wait->token;
}

} // namespace

void sayUnavailable(const std::weak_ptr<kit::View>& view)
{
    if (auto shown = view.lock())
        UIUtilTool::showHUD(kPictureFileUnavailable, 1, *shown);
}

std::shared_ptr<kit::ImageDownloadToken> withPictureFile(const kit::PictureFile& known, const std::string& address,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file)> act, OnLeaving onLeaving)
{
    if (!known.empty()) {
        act(known);
        return nullptr;
    }
    if (address.empty()) {
        sayUnavailable(view);
        return nullptr;
    }
    return fetchForAct(address, view, onLeaving, [act = std::move(act)](const kit::PictureFile& file, const std::shared_ptr<ActWait>& wait) {
        wait->end();
        act(file);
    });
}

std::shared_ptr<kit::ImageDownloadToken> withPictureFileAndKey(const kit::PictureFile& known, const std::string& address,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file, const std::string& key)> act, OnLeaving onLeaving)
{
    // The key, once the file is at hand; a wait still showing its sign ends with it.
    auto keyThenAct = [view, act = std::move(act)](const kit::PictureFile& file, const std::shared_ptr<ActWait>& wait) {
        auto keyWait = PictureKey::makeAsync(file, ".gif", [view, file, act, wait](const std::string& key) {
            if (wait && wait->left)
                return;
            if (wait)
                wait->end();
            if (key.empty()) {
                sayUnavailable(view);
                return;
            }
            act(file, key);
        });
        // A key made already needs no wait (and then there is no sign to keep it under).
        if (wait)
            wait->key = std::move(keyWait);
    };
    if (!known.empty()) {
        // A file at hand whose key is still to be made (a camera photo's takes over half a second)
        // waits for it under the sign as a fetched one does, and leaving ends it the same way.
        keyThenAct(known, PictureKey::knownKey(known, ".gif") ? nullptr : startWait(view, onLeaving));
        return nullptr;
    }
    if (address.empty()) {
        sayUnavailable(view);
        return nullptr;
    }
    return fetchForAct(address, view, onLeaving, std::move(keyThenAct));
}

std::shared_ptr<kit::ImageDownloadToken> withFetchedPictureFileAndKey(const std::string& address, const std::string& knownKey,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file, const std::string& key)> act, OnLeaving onLeaving)
{
    if (knownKey.empty())
        return withPictureFileAndKey({}, address, view, std::move(act), onLeaving);
    return withPictureFile({}, address, view, [knownKey, act = std::move(act)](const kit::PictureFile& file) { act(file, knownKey); }, onLeaving);
}

std::weak_ptr<kit::View> actMessagesView(const kit::View& cell)
{
    if (auto screen = cell.viewController(); screen && screen->isViewLoaded())
        return screen->view();
    if (auto* window = cell.window())
        return window->shared_from_this();
    return kit::Window::mainWindow();
}

} // namespace mirel
