/*
 * Builds the small pieces of text the discussion cells share, and a token that reports the end of
 * an act through its own destruction.
 */
#include "Main/Discuss/DiscussCellSupport.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Image.h"
#include "Main/Support/Common.h"

namespace mirel {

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

std::shared_ptr<const void> whileUnderWay(std::function<void()> ended)
{
    struct UnderWay {
        explicit UnderWay(std::function<void()> e)
            : ended(std::move(e))
        {
        }
        // A copied object would run `ended` a second time when it died; holders copy the
        // shared_ptr instead, which keeps one object for them all.
        UnderWay(const UnderWay&) = delete;
        UnderWay& operator=(const UnderWay&) = delete;
        ~UnderWay()
        {
            // The last holder may let go on a thread other than the main one, so `ended` is posted
            // rather than run in place. An empty function posts nothing.
            if (ended)
                kit::dispatchMainAsync(std::move(ended));
        }
        std::function<void()> ended;
    };
    return std::make_shared<const UnderWay>(std::move(ended));
}

} // namespace mirel
