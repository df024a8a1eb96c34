#include "Main/Discuss/DiscussCellSupport.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Support/Common.h"

namespace mirel {

std::string discussPictureAddress(const std::string& text)
{
    if (text.empty())
        return {};
    if (text.starts_with("http://") || text.starts_with("https://"))
        return text;
    // A scheme of any other kind, or a path from the root, is never loaded.
    const auto colon = text.find(':');
    const auto slash = text.find('/');
    if (text.front() == '/' || (colon != std::string::npos && (slash == std::string::npos || colon < slash)))
        return {};
    return picBaseURL() + text;
}

void loadDiscussAvatar(kit::ImageView& view, const std::string& avatar)
{
    const std::string address = discussPictureAddress(avatar);
    if (address.empty()) {
        view.cancelImageLoad();
        view.setImage(kit::Image::named("loading.png"));
        return;
    }
    view.setImageWithUrl(address, kit::Image::named("loading.png"));
}

kit::AttributedString discussTag(const char* picture, kit::Rect bounds)
{
    kit::TextAttachment attachment;
    attachment.image = kit::Image::named(picture);
    attachment.bounds = bounds;
    return kit::AttributedString::withAttachment(std::move(attachment));
}

kit::AttributedString discussNickLine(const std::string& role, const char* badge, const std::string& name, bool starter)
{
    kit::AttributedString line;
    if (role == "founder") {
        line.append(discussTag(badge, {0, -2, 42, 16}));
        line.append(" ");
    }
    kit::TextAttributes nameStyle;
    nameStyle.font = systemFont(14);
    nameStyle.foregroundColor = hexColor(0x888888);
    line.append(name, nameStyle);
    if (starter) {
        kit::TextAttributes mark = nameStyle;
        mark.foregroundColor = hexColor(0x1D89E4);
        line.append("(楼主)", mark);
    }
    return line;
}

} // namespace mirel
