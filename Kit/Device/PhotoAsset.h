#pragma once

#include "Kit/Core/SharedBytes.h"
#include "Kit/Graphics/Image.h"

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kit {

// One picture (or other media file) of a photo album. Made by PhotoAlbum when it lists its
// folder; cheap to make, since nothing is read from the file until a picture is asked for.
// Two assets are the same picture when their URL dictionaries are equal, whichever objects
// they are.
class PhotoAsset {
public:
    enum class Kind { Photo, Video };
    // Keys of the URL dictionary: the file's uniform type ("public.png", "public.jpeg",
    // "com.compuserve.gif", "public.movie") to its "assets-library://" address.
    using URLs = std::map<std::string, std::string>;

    PhotoAsset(std::filesystem::path path, std::string albumName, Kind kind);

    const std::filesystem::path& path() const { return m_path; }
    const std::string& albumName() const { return m_albumName; }
    std::string fileName() const;
    Kind kind() const { return m_kind; }
    bool isPhoto() const { return m_kind == Kind::Photo; }
    const URLs& urls() const { return m_urls; }
    // The address of the picture (the single value of urls()).
    std::string url() const;

    // Pixel side of square thumbnails and the point size they show at.
    static constexpr int thumbnailPixelSize = 176;

    // A square thumbnail (the middle of the picture), decoded at reduced size and kept once
    // made (ImageDecoder::decodeForView). Of a GIF only the first frame is composed, within what
    // one frame may cost (limitsForOneFrame: any ordinary GIF, 4K too), then made small: a
    // screen or frame no ordinary file declares gives null, as does a file that is missing,
    // damaged or not a picture. It decodes (and may wait for the pixel budget): call it on the
    // worker pool. One decode of an asset runs at a time: a worker asking while another decodes
    // waits for that one's thumbnail; the main thread never waits for a decode.
    ImagePtr thumbnail() const;
    // The thumbnail when it has been made already, without decoding anything or waiting for a
    // decode under way (null until it is published): the main thread reads this.
    ImagePtr cachedThumbnail() const;
    // The picture fitted to the main screen's pixels (the first frame of an animation, the only
    // one decoded, within limitsForOneFrame). A camera photo costs a second or so: call it on
    // the worker pool.
    ImagePtr fullScreenImage() const;
    // The file's bytes, unchanged.
    std::expected<std::string, std::string> bytes() const;
    // The same read straight into a buffer to share (an editor keeps a picture's bytes to play
    // and save it): no second copy of a file that may be megabytes.
    std::expected<SharedBytes, std::string> sharedBytes() const;
    // Where the picture was taken. Folder pictures carry no location.
    std::optional<std::pair<double, double>> location() const { return std::nullopt; }

    bool isSameAsset(const PhotoAsset& other) const { return m_urls == other.m_urls; }

    // How many thumbnails have been decoded in this process (a grid must decode only what it
    // shows; tests and benchmarks read this).
    static long thumbnailDecodeCount();
    // How many times a picture's file was read on the main thread (a full picture or its bytes:
    // none should be, a large photo costs frames; tests read this).
    static long mainThreadReadCount();

private:
    std::filesystem::path m_path;
    std::string m_albumName;
    Kind m_kind;
    URLs m_urls;
    ImagePtr decodeThumbnail() const;

    // Held only to read or publish the thumbnail and whether a decode is under way, never
    // across a decode: the main thread reads the thumbnail through it.
    mutable std::mutex m_thumbnailMutex;
    mutable std::condition_variable m_thumbnailDecoded;
    mutable bool m_thumbnailDecoding = false;
    mutable ImagePtr m_thumbnail;
};

using PhotoAssetPtr = std::shared_ptr<PhotoAsset>;

// Same picture, by URL dictionary; null equals only null.
bool sameAsset(const PhotoAssetPtr& a, const PhotoAssetPtr& b);

} // namespace kit
