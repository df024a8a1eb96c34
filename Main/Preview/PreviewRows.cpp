#include "Main/Preview/PreviewRows.h"

#include "Main/Support/Common.h"

namespace mirel::PreviewRows {

bool beginsWithBase(const std::string& address)
{
    std::string base = picBaseURL();
    return !base.empty() && address.starts_with(base);
}

std::string completed(const std::string& pathOrAddress)
{
    return beginsWithBase(pathOrAddress) ? pathOrAddress : picBaseURL() + pathOrAddress;
}

std::string loadAddress(const PreviewRow& row)
{
    if (auto* feed = std::get_if<std::shared_ptr<NewPictureModel>>(&row))
        return *feed && !(*feed)->url.empty() ? completed((*feed)->url) : std::string();
    if (auto* local = std::get_if<std::shared_ptr<LocalSaveModelPicModel>>(&row))
        return *local ? (*local)->imageUrl : std::string();
    auto& thread = std::get<std::shared_ptr<DuelDetailComListModel>>(row);
    return thread && !thread->emotionString.empty() ? completed(thread->emotionString) : std::string();
}

kit::ImagePtr image(const PreviewRow& row)
{
    return std::visit([](const auto& model) { return model ? model->img : nullptr; }, row);
}

void setImage(const PreviewRow& row, kit::ImagePtr picture)
{
    std::visit([&](const auto& model) {
        if (model)
            model->img = picture;
    }, row);
}

std::string identity(const PreviewRow& row)
{
    if (auto* feed = std::get_if<std::shared_ptr<NewPictureModel>>(&row))
        return *feed ? "id:" + std::to_string((*feed)->picId) : std::string();
    if (auto* local = std::get_if<std::shared_ptr<LocalSaveModelPicModel>>(&row))
        return *local ? (*local)->imageName : std::string();
    return loadAddress(row);
}

} // namespace mirel::PreviewRows
