/*
 * Works out a post row's title, gaps, height and picture addresses from the post and the widths
 * given, keeping no state. The height is measured on the same marked title that postTitleText
 * builds. One test of the theme name steers both the height and the gaps.
 */
#include "Main/PostRows/PostRowLayout.h"

#include "Kit/Graphics/Image.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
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

} // namespace

double postPictureSide(double screenWidth) { return (screenWidth - 75) / 4; }

kit::AttributedString postTitleText(const PostListModel& post)
{
    kit::AttributedString text;
    // Any nonzero top earns the pinned mark, but fine must be exactly 1: a 2 adds nothing.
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

// With the theme link's room the two gaps add up to 35 + 6 = 41, without it to 12 + 12 = 24. The
// difference is the 17 in postRowHeight, so these numbers must change together.
double postStripGap(const PostListModel& post) { return postKeepsThemeRoom(post) ? 35 : 12; }

double postFooterGap(const PostListModel& post) { return postKeepsThemeRoom(post) ? 6 : 12; }

double postRowHeight(const PostListModel& post, double listWidth, double screenWidth)
{
    const double title = calculationTextHeight(postTitleText(post), kit::Font::boldSystem(17), listWidth - 30);
    // With a screen 375 wide, a title 21 high, text and the theme link's room: 17 + 21 + 23 + 12 +
    // 75 + 36 + 17 = 201.
    return 17 + title + (postHasText(post) ? 8 + 15 : 0) + 12 + postPictureSide(screenWidth) + 36 + (postKeepsThemeRoom(post) ? 17 : 0);
}

std::vector<std::string> postPicturePaths(const PostListModel& post)
{
    std::vector<std::string> paths;
    // An index in the result is not the field's number: with only pic1 and pic3 set, pic3 lands at
    // index 1.
    for (const std::string* pic : {&post.pic1, &post.pic2, &post.pic3, &post.pic4}) {
        if (!pic->empty())
            paths.push_back(*pic);
    }
    return paths;
}

std::string postPictureAddress(std::string_view pathOrAddress)
{
    return pictureAddress(pathOrAddress, PictureHosts::Any, std::string("@") + kPostPictureSuffix);
}

} // namespace mirel
