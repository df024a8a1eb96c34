#pragma once

#include "Kit/Graphics/Image.h"
#include "Main/Model/DuelDetailComListModel.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Store/LocalSaveModelPicModel.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace mirel {

// One picture the viewer pages through: a feed item, a local-list row, or a picture row of a
// duel, discussion or picture-request thread. A pager holds one kind for its whole life.
using PreviewRow = std::variant<std::shared_ptr<NewPictureModel>, std::shared_ptr<LocalSaveModelPicModel>,
    std::shared_ptr<DuelDetailComListModel>>;
// The list the viewer and its pager share.
using PreviewList = std::vector<PreviewRow>;

namespace PreviewRows {

// A path completed with the picture host's base, unless it already begins with it. Only a text
// that begins with the base counts as one of our addresses: a path that merely contains it
// somewhere is still a path on our host, so a crafted reply cannot point the app elsewhere.
std::string completed(const std::string& pathOrAddress);
bool beginsWithBase(const std::string& address);

// The address a page loads for the row: feed and thread rows completed, a local row's imageUrl
// as it stands (a full address, or a made picture's cache key); empty for a thread row without
// a picture.
std::string loadAddress(const PreviewRow& row);
// The picture the row's page has loaded (null until then, or after it was released).
kit::ImagePtr image(const PreviewRow& row);
void setImage(const PreviewRow& row, kit::ImagePtr image);
// A stable identity of the row's picture for de-duplication: the feed item's id, the local
// row's key, the thread row's address.
std::string identity(const PreviewRow& row);

} // namespace PreviewRows

} // namespace mirel
