#include "Main/Template/TemplateThumb.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Main/Support/Common.h"

namespace mirel {

void loadTemplateThumb(kit::ImageView& view, const std::string& path, std::function<bool()> stillShown)
{
    std::weak_ptr<kit::ImageView> weakView = kit::weakFrom(&view);
    view.setDecodesForItsSize(true); // a tile: a picture larger than it can show is not paid for
    view.setImageWithUrl(picBaseURL() + path, kit::Image::named("loading.png"),
        [weakView, stillShown = std::move(stillShown)](const kit::ImageDownloadResult& result) {
            auto shown = weakView.lock();
            if (!shown || !stillShown() || result.cancelled)
                return;
            if (!result.succeeded())
                shown->setImage(kit::Image::named("loading2.png"));
        });
}

} // namespace mirel
