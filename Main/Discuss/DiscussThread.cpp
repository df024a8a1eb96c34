/*
 * Maps a thread onto the page's table and works out how tall its rows are. Section 0 is the head
 * post and section n is floors[n - 1]; in each, row 0 is the post or floor header and the picture
 * or text lines follow from row 1. DiscussHeights::row picks a fixed height or measures text by
 * that layout, and the cells rely on the same widths and extras when they place their labels.
 * Reply heights are remembered between calls in one cache shared by all threads of discussion.
 */
#include "Main/Discuss/DiscussThread.h"

#include "Kit/Core/Text.h"
#include "Kit/Graphics/Image.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

#include <algorithm>
#include <unordered_map>

namespace mirel {

std::vector<std::shared_ptr<DisCussPicCommentModel>> DiscussThread::allLines() const
{
    std::vector<std::shared_ptr<DisCussPicCommentModel>> out(headLines.begin(), headLines.end());
    for (const DiscussFloor& floor : floors)
        out.insert(out.end(), floor.lines.begin(), floor.lines.end());
    return out;
}

// Section 2, row 3 gives floors[1].lines[2]. Row 0 and anything past the end give null; the zero
// checks come first because the indexes are unsigned and 0 - 1 would wrap to a huge number.
std::shared_ptr<DisCussPicCommentModel> DiscussThread::lineAt(std::size_t section, std::size_t row) const
{
    if (row == 0)
        return nullptr;
    if (section == 0)
        return row - 1 < headLines.size() ? headLines[row - 1] : nullptr;
    if (section - 1 >= floors.size())
        return nullptr;
    const auto& lines = floors[section - 1].lines;
    return row - 1 < lines.size() ? lines[row - 1] : nullptr;
}

void removeFloorsByIdentity(std::vector<DiscussFloor>& floors, const std::vector<DiscussFloor>& local)
{
    for (const DiscussFloor& gone : local) {
        // Floors are matched by their `top` pointer, not by content, so an equal floor loaded
        // separately stays. Each entry of `local` removes one floor at most, and one that is not
        // found is passed over.
        auto it = std::find_if(floors.begin(), floors.end(), [&](const DiscussFloor& f) { return f.top == gone.top; });
        if (it != floors.end())
            floors.erase(it);
    }
}

void markFloorHeaders(std::vector<DiscussFloor>& floors, const DisCussPostTopModel* head, bool isDiscussion)
{
    for (DiscussFloor& floor : floors) {
        if (!floor.top)
            continue;
        // An id of 0 marks nobody, or every floor without an id would pass for the starter's. The
        // flag is only ever raised here, while isDisCuss is overwritten each time.
        if (head && head->managerId != 0 && floor.top->managerId == head->managerId)
            floor.top->isManager = true;
        floor.top->isDisCuss = isDiscussion;
    }
}

namespace DiscussHeights {

namespace {
// Counts real measurements: a height found in the cache leaves it unchanged.
std::size_t g_replyTextMeasures = 0;

// The measured height of a reply's shown text at a width. Rows are measured on the main thread
// at every reload; the texts of a page and a width or two fit well within the bound, and the
// cache starts afresh when it is full.
double replyTextHeight(const std::string& text, double width)
{
    constexpr std::size_t kMaxRemembered = 1024;
    static std::unordered_map<std::string, double> heights;
    const std::string shown = shownReplyText(text);
    // The width's raw bytes lead the key and have a fixed length, so width and text cannot run
    // into each other. Using the shown text lets long replies that are cut to the same words share
    // one entry.
    std::string key(reinterpret_cast<const char*>(&width), sizeof width);
    key += shown;
    if (auto it = heights.find(key); it != heights.end())
        return it->second;
    kit::TextAttributes font;
    font.font = systemFont(17);
    const double height = heightWithConstrainedWidth(kit::AttributedString(shown, font), width);
    ++g_replyTextMeasures;
    // Emptied before the new entry goes in, so the map never holds more than kMaxRemembered.
    if (heights.size() >= kMaxRemembered)
        heights.clear();
    heights.emplace(std::move(key), height);
    return height;
}

kit::AttributedString tagOf(const char* picture, kit::Rect bounds)
{
    kit::TextAttachment attachment;
    attachment.image = kit::Image::named(picture);
    attachment.bounds = bounds;
    return kit::AttributedString::withAttachment(std::move(attachment));
}
} // namespace

kit::AttributedString headPostText(const DisCussPostTopModel& head)
{
    kit::AttributedString text;
    if (head.isTop) {
        text.append(tagOf("top.png", {0, 0, 31, 20}));
        text.append(" ");
    }
    if (head.isEssence) {
        text.append(tagOf("tag_jing.png", {0, 0, 19, 19}));
        text.append(" ");
    }
    text.append(head.isDisCuss ? tagOf("tag_tie.png", {0, 0, 19, 19}) : tagOf("tag_qiu.png", {0, -2, 19, 19}));
    text.append(" ");
    kit::TextAttributes title;
    title.font = systemFont(19);
    text.append(head.titleStr, title);
    if (!head.contentStr.empty()) {
        kit::TextAttributes body;
        body.font = systemFont(15);
        // The line break ends the title's paragraph, so the paragraph spacing of 10 set below over
        // the whole text also stands for the gap that the cell leaves between title and body.
        text.append("\n" + head.contentStr, body);
        kit::TextAttributes spacing;
        kit::ParagraphStyle style;
        style.paragraphSpacing = 10;
        spacing.paragraphStyle = style;
        text.addAttributes(spacing, {0, text.length()});
    }
    return text;
}

double row(const DiscussThread& thread, long bbsType, std::size_t section, std::size_t row, double screenWidth)
{
    if (bbsType != DiscussKindPictureRequest && bbsType != DiscussKindDiscussion)
        return kDefaultRow;
    if (section == 0) {
        if (row >= 1)
            return kPictureRow;
        if (!thread.head)
            return kDefaultRow;
        return heightWithConstrainedWidth(headPostText(*thread.head), screenWidth - 30) + kHeadExtra;
    }
    if (row == 0)
        return kFloorHeaderRow;
    auto line = thread.lineAt(section, row);
    // Only a line with an empty emotionsStr is measured as text; a row with no line behind it
    // takes the picture height too.
    if (!line || !line->emotionsStr.empty())
        return kPictureRow;
    return replyTextHeight(line->commentStr, textLineWidth(screenWidth)) + kTextExtra;
}

std::string shownReplyText(const std::string& text)
{
    // The limit counts UTF-16 units while the sizes compared are bytes, which is enough to tell
    // whether anything was cut. A text exactly at the limit comes back whole and gets no ellipsis;
    // a cut one has it added beyond the limit.
    std::string shown = kit::utf16Prefix(text, kMaxShownTextUnits);
    if (shown.size() < text.size())
        shown += "…";
    return shown;
}

std::size_t replyTextMeasureCount() { return g_replyTextMeasures; }

// Section 1 is the first reply floor, so this header appears once, between the head post and the
// replies.
double header(std::size_t section) { return section == 1 ? kSectionHeader : kNoHeader; }

double footer(std::size_t) { return kFooter; }

} // namespace DiscussHeights

} // namespace mirel
