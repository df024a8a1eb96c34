#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/FeedBackModel.h"

#include <memory>
#include <vector>

namespace mirel {

// The records of the feedback conversation come from an outside service, so each key the pages
// read is taken only from a value of its own kind: "content", "type" and "pic_id" from strings,
// "created_at" from an integer or a text of digits. A record with one of them of another kind is
// left out whole; null counts as absent, and so does a record's empty text.
std::vector<std::shared_ptr<FeedBackModel>> feedbackModelsFromRecords(const kit::Json& records);
std::shared_ptr<FeedBackModel> feedbackModelFromRecord(const kit::Json& record);

inline bool feedbackHasContent(const FeedBackModel& model) { return !model.content.empty(); }
inline bool feedbackIsUserReply(const FeedBackModel& model) { return model.type == "user_reply"; }

} // namespace mirel
