#include "Main/PostRows/PostRowLayout.h"

#include "Kit/Core/ParsedUrl.h"
#include "Kit/Graphics/Image.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

#include <memory>

namespace mirel {

namespace {

void appendMark(kit::AttributedString& text, const char* picture, kit::Rect bounds)
{
    kit::TextAttachment mark;
    mark.image = picture ? kit::Image::named(picture) : nullptr;
    mark.bounds = bounds;
    text.append(kit::AttributedString::withAttachment(mark));
    text.append(" ", {.font = kit::Font::boldSystem(17)});
}

const char* kindMark(long type)
{
    switch (type) {
    case 1: return "tag_vex.png";
    case 2: return "tag_qiu.png";
    case 3: return "tag_tie.png";
    default: return nullptr;
    }
}

// Code points that change the direction of the text around them.
bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

} // namespace

double postPictureSide(double screenWidth) { return (screenWidth - 75) / 4; }

kit::AttributedString postTitleText(const PostListModel& post)
{
    kit::AttributedString text;
    if (post.top != 0)
        appendMark(text, "tag_top.png", {0, -4, 30, 19});
    if (post.fine == 1)
        appendMark(text, "tag_jing.png", {0, -3.5, 19, 19});
    appendMark(text, kindMark(post.type), {0, -4, 21, 20});
    text.append(post.title, {.font = kit::Font::boldSystem(17), .foregroundColor = hexColor(0x262626)});
    return text;
}

bool postHasText(const PostListModel& post) { return !post.content.empty(); }

bool postKeepsThemeRoom(const PostListModel& post) { return post.themeStrAbsent || !post.themeStr.empty(); }

double postStripGap(const PostListModel& post) { return postKeepsThemeRoom(post) ? 35 : 12; }

double postFooterGap(const PostListModel& post) { return postKeepsThemeRoom(post) ? 6 : 12; }

double postRowHeight(const PostListModel& post, double listWidth, double screenWidth)
{
    const double title = calculationTextHeight(postTitleText(post), kit::Font::boldSystem(17), listWidth - 30);
    return 17 + title + (postHasText(post) ? 8 + 15 : 0) + 12 + postPictureSide(screenWidth) + 36 + (postKeepsThemeRoom(post) ? 17 : 0);
}

std::vector<std::string> postPicturePaths(const PostListModel& post)
{
    std::vector<std::string> paths;
    for (const std::string* pic : {&post.pic1, &post.pic2, &post.pic3, &post.pic4}) {
        if (!pic->empty())
            paths.push_back(*pic);
    }
    return paths;
}

std::string pictureAddress(std::string_view pathOrAddress)
{
    if (pathOrAddress.empty())
        return {};
    const std::string scheme = kit::urlScheme(pathOrAddress);
    if (scheme.empty())
        return picBaseURL() + std::string(pathOrAddress);
    if (scheme == "http" || scheme == "https")
        return std::string(pathOrAddress);
    return {};
}

std::string postPictureAddress(std::string_view pathOrAddress)
{
    if (pathOrAddress.empty() || !kit::urlScheme(pathOrAddress).empty())
        return pictureAddress(pathOrAddress);
    return picBaseURL() + std::string(pathOrAddress) + "@" + kPostPictureSuffix;
}

std::string displayName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (i + length > name.size())
            length = name.size() - i;
        char32_t c = lead;
        if (length == 2)
            c = ((lead & 0x1F) << 6) | (name[i + 1] & 0x3F);
        else if (length == 3)
            c = ((lead & 0x0F) << 12) | ((name[i + 1] & 0x3F) << 6) | (name[i + 2] & 0x3F);
        if (!isBidiControl(c))
            out.append(name.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace mirel
