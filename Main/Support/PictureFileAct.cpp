#include "Main/Support/PictureFileAct.h"

#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Store/PictureKey.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

std::shared_ptr<kit::ImageDownloadToken> withPictureFile(const kit::PictureFile& known, const std::string& address,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file)> act)
{
    if (!known.empty()) {
        act(known);
        return nullptr;
    }
    auto shown = view.lock();
    if (address.empty()) {
        if (shown)
            UIUtilTool::showHUD(kPictureFileUnavailable, 1, *shown);
        return nullptr;
    }
    std::shared_ptr<kit::ProgressHud> spinner = shown ? kit::ProgressHud::showOn(*shown, true) : nullptr;
    return kit::ImageDownloader::shared().fetchFile(address,
        [view, spinner, act = std::move(act)](const std::expected<kit::PictureFile, std::string>& file) {
            if (spinner)
                spinner->hide(true);
            if (file && !file->empty()) {
                act(*file);
                return;
            }
            if (!file && file.error() == "cancelled")
                return;
            if (auto shown = view.lock())
                UIUtilTool::showHUD(kPictureFileUnavailable, 1, *shown);
        });
}

std::shared_ptr<kit::ImageDownloadToken> withPictureFileAndKey(const kit::PictureFile& known, const std::string& address,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file, const std::string& key)> act)
{
    return withPictureFile(known, address, view, [view, act = std::move(act)](const kit::PictureFile& file) {
        PictureKey::makeAsync(file, ".gif", [view, file, act](const std::string& key) {
            if (!key.empty()) {
                act(file, key);
                return;
            }
            if (auto shown = view.lock())
                UIUtilTool::showHUD(kPictureFileUnavailable, 1, *shown);
        });
    });
}

std::weak_ptr<kit::View> actMessagesView(const kit::View& cell)
{
    if (auto* window = cell.window())
        return window->shared_from_this();
    return kit::Window::mainWindow();
}

} // namespace mirel
