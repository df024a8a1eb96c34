#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Graphics/Image.h"
#include "Main/Model/DuelDetailComListModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Network/DuelingDetailRequestNetwork.h"
#include "Main/Store/LocalSaveModelPicModel.h"

#include <cstdint>
#include <memory>
#include <optional>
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

// The address a page loads for the row: a feed or thread row's picture as pictureAddress reads
// it, a local row's imageUrl as it stands (a full address, or a made picture's cache key); empty
// for a row without a picture it may load.
std::string loadAddress(const PreviewRow& row);
// The address the viewer names the row's picture by: a feed item's path as it stands, a local
// row's imageUrl, a thread row's address as pictureAddress reads it.
std::string shownAddress(const PreviewRow& row);
// The picture the row's page has loaded (null until then, or after it was released).
kit::ImagePtr image(const PreviewRow& row);
void setImage(const PreviewRow& row, kit::ImagePtr image);
// A stable identity of the row's picture for de-duplication: the feed item's id, the local
// row's key, the thread row's address.
std::string identity(const PreviewRow& row);

// The rows of `fresh` whose pictures neither `present` nor an earlier row of `fresh` holds, in
// their order: a page never shows a picture twice.
PreviewList absentFrom(const PreviewList& present, PreviewList fresh);
// A copy of every row (the picture it holds included), so the viewer can let pictures go without
// touching the rows its opener still shows.
PreviewList ownCopies(const PreviewList& rows);

// A page of the new-pictures feed: its items that have an address, in order, and the cursor
// that follows it (the reply's end marker when it is negative, else the last item's id).
struct FeedPage {
    PreviewList rows;
    std::int64_t cursor = 0;
};
FeedPage feedPage(const kit::Json& reply);
// A row for every picture item of a discussion or picture-request page that has a picture: the
// head post's first (when given), then each reply's in order.
PreviewList discussionRows(const ModelList<DisCussPicCommentModel>* head, const DuelingDetailRequestNetwork::ReplyItems& replies);
// The picture rows of a duel thread page (its text rows left out).
PreviewList threadRows(const std::optional<ModelList<DuelDetailComListModel>>& rows);

} // namespace PreviewRows

} // namespace mirel
