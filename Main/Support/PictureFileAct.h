#pragma once

#include "Kit/Net/PictureFile.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class ImageDownloadToken;
class View;
} // namespace kit

namespace mirel {

// The text said when a picture's file cannot be had for an act.
inline constexpr const char* kPictureFileUnavailable = "图片加载失败";

// What a fetch for an act does when the user leaves the screen its sign stands over (that view
// leaves the window: back, another tab, a screen pushed over it).
enum class OnLeaving {
    // The fetch is cancelled, its sign goes and nothing acts or is said: what it was for has gone.
    Ends,
    // It goes on and acts when the file comes: a panel making itself ready, not an act the user
    // waits for.
    GoesOn,
};

// Runs `act` with a picture's file, the thing every act on a picture (save, send, favourite, its
// key) takes: at once when `known` holds its bytes, else once the image cache's disk store or the
// network gives them for `address` (ImageDownloader::fetchFile), a spinner standing over `view`
// meanwhile (it takes the touches on that view only: give a screen's content, never its window,
// so back and the tabs still work). When the file cannot be had, `act` never runs and
// "图片加载失败" shows over `view`; a cancelled fetch says nothing. Answers the fetch's token, or
// null when it acted at once (or there was no address).
std::shared_ptr<kit::ImageDownloadToken> withPictureFile(const kit::PictureFile& known, const std::string& address,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file)> act, OnLeaving onLeaving = OnLeaving::Ends);

// withPictureFile, then the file's picture key (made on the worker pool, once per file): `act`
// gets both. A fetched file keeps its spinner until its key is made, and a file at hand whose key
// is not known yet gets one while the key is made; leaving the screen meanwhile ends the act as it
// ends a fetch (nothing is saved, sent or listed). A file whose key cannot be made (bytes that do not
// decode) is said as one that cannot be had.
std::shared_ptr<kit::ImageDownloadToken> withPictureFileAndKey(const kit::PictureFile& known, const std::string& address,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file, const std::string& key)> act,
    OnLeaving onLeaving = OnLeaving::Ends);

// withPictureFileAndKey of a file read again by its address, for an act on a list's picture
// that keeps no file: `knownKey`, when not empty (the key an earlier act made of the same
// address's file, kept by the caller), is handed on as it is, so the key is not made again (a
// decode and an encode of the whole file).
std::shared_ptr<kit::ImageDownloadToken> withFetchedPictureFileAndKey(const std::string& address, const std::string& knownKey,
    const std::weak_ptr<kit::View>& view, std::function<void(const kit::PictureFile& file, const std::string& key)> act,
    OnLeaving onLeaving = OnLeaving::Ends);

// Says "图片加载失败" over `view`: what a view that cannot show its picture answers an act on it
// (it offers none: a file that arrived does not make a picture it cannot show one to act on).
void sayUnavailable(const std::weak_ptr<kit::View>& view);

// Where an act started from a cell shows its sign and its messages: the content of the screen the
// cell is on (the view of its view controller, below the navigation bar and above the tabs), else
// the cell's window, else the app's main window.
std::weak_ptr<kit::View> actMessagesView(const kit::View& cell);

} // namespace mirel
