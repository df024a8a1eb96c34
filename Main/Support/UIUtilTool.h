#pragma once

#include "Kit/Device/PhotoAsset.h"
#include "Kit/Graphics/Font.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class PhotoLibrary;
class View;
}

namespace mirel {


// The tool functions every screen shares: the toast and the window heads-up messages, texts
// saying how long ago something happened, the chat-style time, text measuring and font
// fitting, the MIME type of picture data and a snapshot of a view.
class UIUtilTool {
public:
    // The toast: the message as one line over `view`, hidden after the delay counted in whole
    // seconds (under one second hides at once). Several may stand on one view; each removes
    // only itself. The wait is a timer on the main loop.
    static void showHUD(const std::string& message, double delay, kit::View& view);
    // The same with the message as the bold 17-point details text; once the overlay has gone
    // the completion, when given, is called with YES, exactly once.
    static void showHUDdetailsLabel(const std::string& message, double delay, kit::View& view, std::function<void(bool)> completion);
    // On the app's main window, with the checkmark picture above the message.
    static void showHUD(const std::string& message, double delay);
    // On the app's main window, with a large white spinner; the overlay carries tag 6066.
    static void showLodingHUD(const std::string& message, double delay);

    static constexpr std::int64_t loadingHUDTag = 6066;

    // "刚刚", "%d分钟前", "%d小时前", "昨天", "%d天前", "%d月前", "%d年前" for a moment in
    // milliseconds since 1970 (a month is 30 days, a year 360).
    static std::string convertTimeStampToLatestTimeFormat(std::int64_t milliseconds);
    // The same without "昨天", for a moment in seconds; none beyond a year.
    static std::optional<std::string> convertPullDownRefreshTimeStampToLatestTimeFormat(std::int64_t seconds);
    // "%lld天%lld时%lld分" for a duration in milliseconds.
    static std::string convertTimes(std::int64_t milliseconds);
    // The kind of a moment (seconds) against now, by the local calendar: 0 later than now,
    // 1 today, 2 yesterday, 3 within the last week, 4 earlier this year, 5 an earlier year.
    static int getTimeFromDate(std::int64_t seconds);
    // "HH:mm", "昨天 HH:mm", the weekday and "HH:mm", "MM月dd日 HH:mm" or
    // "yyyy年MM月dd日 HH:mm" by the moment's kind; a moment later than now shows in full.
    static std::string formatTheTimeWithTimeStamp(std::int64_t seconds);

    // When the text begins with the first character of `given`, every `given` in it is marked
    // as a red link; otherwise (and for an empty `given`) the text comes back unchanged.
    static std::string parseTextLink(const std::string& text, const std::string& given);
    // "image/jpeg", "image/png", "image/gif" or "image/tiff" by the first byte; none otherwise.
    static std::optional<std::string> typeForImageData(std::string_view data);

    // One line in the font; a zero size for no text.
    static kit::Size calculationTextSizeWithFont(const kit::Font& font, const std::optional<std::string>& text);
    // Wrapped at the width, height unlimited; 0 for no text.
    static double calculationTextHeightWithFont(const kit::Font& font, const std::optional<std::string>& text, double width);
    // The largest whole size from 100 down to 10 at which the text, wrapped at the box's width
    // in the system font (bold for a style other than 0), is no taller than the box; 10 when
    // none fits.
    static float calculationFontWithSpecifiedSize(kit::Size box, const std::optional<std::string>& text, int style);

    // The view's bounds drawn into a picture of its frame's size at the screen's scale.
    static kit::ImagePtr renderViewToImage(kit::View& view);

    // The picture store's operations, offered here too for the screens that call them on this
    // class: the made-picture key, the photo album, and the publish folder (Documents/publish).
    // The work itself is done by PictureKey, PhotoLibrary and CollectionModel.
    static std::string generateFileNameForImage(const kit::ImagePtr& image);
    // The completion, when given, says whether the picture reached the album (on the main thread).
    static void imageDataSaveToPhotoAlbum(std::string data, std::function<void(bool)> completion = {});
    // The same for picture data already in a file (kept by the caller until `completion` runs).
    static void imageFileSaveToPhotoAlbum(std::filesystem::path file, std::function<void(bool)> completion = {});
    static void imageSaveToPhotoAlbum(kit::ImagePtr image, std::function<void(bool)> completion = {});
    static kit::PhotoLibrary& defaultAssetsLibrary();
    // The bytes of each picked album picture, in order, exactly as the album stores them (not
    // encoded again, so an animated GIF stays animated). One entry per asset, always: a
    // picture that cannot be read (gone, unreadable, or no asset) gives an empty entry, so
    // positions stay aligned and a caller sees which one failed. Reads files on the calling
    // thread.
    static std::vector<std::string> getImgDataFromArray(const std::vector<kit::PhotoAssetPtr>& assets);
    // Encodes (an animated GIF that loops forever when the picture has frames, else PNG) and
    // writes on the calling thread, unless the folder already holds the name. False when
    // nothing was written.
    static bool savePublishImgToLocation(const kit::ImagePtr& image, const std::string& fileName);
    static void deletePublishImgFromLocation(const std::string& fileName);
    static kit::ImagePtr getLocationImage(const std::string& fileName);
    static void getLocationImage(const std::string& fileName, std::function<void(kit::ImagePtr)> completion);
    // Every path below the publish folder, newest modification first.
    static std::vector<std::string> getImageFileNameListSortWithModificaiton();
    static constexpr const char* publishFolder = "publish";
};

} // namespace mirel
