#pragma once

#include <string>

namespace mirel {

// One item under a discussion heading: a text item (commentStr) or a picture item (emotionsStr),
// with the display state of its picture cell.
class DisCussPicCommentModel {
public:
    std::string emotionsStr;
    std::string commentStr;
    bool isCollect = false;
    bool isShowButton = false;
    std::string emotionStringMemoryCache;
    // The picture's key in the local lists, worked out on the worker pool once the picture has
    // arrived and kept here, so no tap or layout encodes it again; empty until then.
    std::string pictureKey;
    // A collect of the picture is under way (its file fetched or its key worked out): its button
    // stays disabled, so a second tap saves no second copy.
    bool collecting = false;

    void initWithEmotionsStr(const std::string& emotions) { emotionsStr = emotions; }
};

} // namespace mirel
