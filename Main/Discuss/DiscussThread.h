#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Main/Model/DisCussPicCommentModel.h"
#include "Main/Model/DisCussPostTopModel.h"
#include "Main/Model/ModelList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirel {

// One reply floor: its header model and its lines (text and pictures) kept together, so a floor
// is added, removed and replaced as one record and a header can never drift from its lines.
struct DiscussFloor {
    std::shared_ptr<DisCussPostTopModel> top;
    ModelList<DisCussPicCommentModel> lines;
};

// What the discussion page shows: the head post with its lines once the first page has come,
// then the reply floors in display order.
struct DiscussThread {
    std::shared_ptr<DisCussPostTopModel> head; // none before the first page
    ModelList<DisCussPicCommentModel> headLines;
    std::vector<DiscussFloor> floors;

    bool hasHead() const { return head != nullptr; }
    // Every line of the page in display order: the head post's, then each floor's.
    std::vector<std::shared_ptr<DisCussPicCommentModel>> allLines() const;
    // The line shown at (section, row), or none for a header row or a row past the lists.
    std::shared_ptr<DisCussPicCommentModel> lineAt(std::size_t section, std::size_t row) const;
};

// Takes the floors in `local` (by the identity of their header models) out of `floors`; a floor
// no longer there is skipped.
void removeFloorsByIdentity(std::vector<DiscussFloor>& floors, const std::vector<DiscussFloor>& local);

// Marks the header models of floors as they enter the page: a floor of the thread's starter
// (the head post's manager id, when it has one) as the starter's, and each with the page's kind,
// so the rows only read their models.
void markFloorHeaders(std::vector<DiscussFloor>& floors, const DisCussPostTopModel* head, bool isDiscussion);

// The page kinds that open the discussion page.
enum DiscussKind : long { DiscussKindPictureRequest = 2, DiscussKindDiscussion = 3 };

// Row, header and footer heights of the discussion table: pure functions of what the page holds,
// its kind and the screen width. A reply's text is measured once per text and width and then
// remembered, so a table reload measures nothing it has measured before.
namespace DiscussHeights {
inline constexpr double kDefaultRow = 148;
inline constexpr double kPictureRow = 125;
inline constexpr double kFloorHeaderRow = 50;
inline constexpr double kHeadExtra = 58;
inline constexpr double kTextExtra = 5;
inline constexpr double kSectionHeader = 48;
inline constexpr double kFooter = 53;
// The smallest height a table takes for "no header" (0 would mean the table's own height).
inline constexpr double kNoHeader = 1.17549435e-38;

double row(const DiscussThread& thread, long bbsType, std::size_t section, std::size_t row, double screenWidth);
double header(std::size_t section);
double footer(std::size_t section);

// The text the head post row is measured from: its tags, the title in 19 points and, when there
// is one, the body in 15 points after a line break with paragraph spacing 10.
kit::AttributedString headPostText(const DisCussPostTopModel& head);
// Width of a reply's text (63 points from the left, 15 from the right).
inline double textLineWidth(double screenWidth) { return screenWidth - 63 - 15; }

// The most of a reply's text its row shows, in UTF-16 units: a few screens of 17-point lines.
// Replies of up to 16 MB are accepted; a longer one shows its beginning and "…" while its model
// keeps it whole, so measuring and drawing its row cost what a few screens of text do.
inline constexpr std::size_t kMaxShownTextUnits = 3000;
std::string shownReplyText(const std::string& text);
// How many reply texts have been measured in this process (each text and width once).
std::size_t replyTextMeasureCount();
} // namespace DiscussHeights

} // namespace mirel
