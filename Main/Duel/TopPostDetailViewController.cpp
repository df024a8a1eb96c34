/*
 * Shows one pinned announcement as a chat page whose rows are speech bubbles or pictures. The
 * controller builds the list and the title views, then asks for the rows; the reply fills a new
 * DataList, and the table hands each entry to a reused cell. A cell only stores its row and does
 * the filling and placing at layout time. Row heights and bubble frames come from the same text
 * measurement, so the two must change together. Each load takes a token from m_load, and a reply
 * whose token is no longer current changes nothing.
 */
#include "Main/Duel/TopPostDetailViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Network/DuelingDetailModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>

namespace mirel {

namespace {

// The picture starts at y 54 and is at most 120.5 high, so it ends at 174.5, just inside this row.
constexpr double kPinnedPictureRow = 175;
// What a text row needs besides its text: 54 above the bubble, 22 of padding inside it and 19 left
// below.
constexpr double kPinnedTextExtra = 95;

// The width the bubble's text wraps at, and that text's height.
std::pair<double, double> pinnedTextBox(const std::string& text, double screenWidth)
{
    // 67 is the bubble's left edge. On a 320-point screen with the 45 margin the bubble may be 208
    // wide, and its text wraps at 180 once the 28 points of side padding are taken off.
    const double bubble = screenWidth - 67 - pinnedBubbleMargin();
    // Must stay the font of m_commentLabel, or the measured height no longer fits the drawn text.
    const kit::Font font = kit::Font::system(15);
    const double measured = calculationTextSize(text, font).width;
    const double width = measured < bubble - 28 ? measured : bubble - 28;
    // The height is measured against at least one point, so an empty text never asks for a wrap at
    // width zero. The width returned is not raised.
    return {width, calculationTextHeight(text, font, std::max(1.0, width))};
}

} // namespace

double pinnedBubbleMargin() { return isIPhone4Screen() || isIPhone5Screen() ? 45 : 55; }

double pinnedRowHeight(const TopPostDetailCommentModel& row, double screenWidth)
{
    // A picture wins over text, as in the cell's layout. A row with neither also gets the picture
    // height.
    if (row.content.empty() || !row.emotionString.empty())
        return kPinnedPictureRow;
    return pinnedTextBox(row.content, screenWidth).second + kPinnedTextExtra;
}

// --- Cell ------------------------------------------------------------------------------------

TopPostDetailTableViewCell::TopPostDetailTableViewCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    // The frames of the bubble, its text and the picture are only starting values here;
    // layoutSubviews and fitPicture set them again for each row.
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    const double W = screenWidth();
    const double m = pinnedBubbleMargin();
    auto& content = *contentView();
    content.setBackgroundColor(hexColor(0xF5F5F5));
    m_timeBgView = std::make_shared<kit::View>(kit::Rect {(W - 100) / 2, 5, 100, 25});
    m_timeBgView->setCornerRadius(3);
    m_timeBgView->setClipsToBounds(true);
    m_postTimeLabel = std::make_shared<kit::Label>(kit::Rect {0, 6.5, 100, 19});
    m_postTimeLabel->setBackgroundColor(hexColor(0xD4D4D4));
    m_postTimeLabel->setTextColor(kit::Color::white());
    m_postTimeLabel->setFont(kit::Font::system(12));
    m_postTimeLabel->setTextAlignment(kit::TextAlignment::Center);
    m_postTimeLabel->setCornerRadius(3);
    m_postTimeLabel->setClipsToBounds(true);
    m_timeBgView->addSubview(m_postTimeLabel);
    m_avatarImageView = std::make_shared<kit::ImageView>(kit::Rect {15, 40, 40, 40});
    m_nameLabel = std::make_shared<kit::Label>(kit::Rect {67, 40, W, 11});
    m_nameLabel->setTextColor(hexColor(0x646464));
    m_nameLabel->setFont(kit::Font::system(11));
    m_commentBackView = std::make_shared<kit::View>(kit::Rect {67, 54, W - 67 - m, 40});
    m_commentBackView->setBackgroundColor(hexColor(0xA0E47B));
    m_commentBackView->setCornerRadius(3);
    m_commentLabel = std::make_shared<kit::Label>(kit::Rect {13, 11, W - 88, 40});
    m_commentLabel->setFont(kit::Font::system(15));
    m_commentLabel->setNumberOfLines(0);
    m_commentLabel->setTextAlignment(kit::TextAlignment::Left);
    m_commentLabel->setBackgroundColor(kit::Color::clear());
    m_commentBackView->addSubview(m_commentLabel);
    m_commentImage = std::make_shared<kit::ImageView>(kit::Rect {62 - 5, 57, 5, 10});
    m_commentImage->setImage(kit::Image::named("duihuak.png"));
    // Shares the bubble's corner at (67, 54), since a row shows either the picture or the bubble
    // and layout hides the other.
    m_postGifView = std::make_shared<kit::ImageView>(kit::Rect {67, 54, pictureBox, pictureBox});
    m_postGifView->setUserInteractionEnabled(true);
    m_postGifView->setContentMode(kit::ContentMode::ScaleAspectFit);
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_timeBgView, m_avatarImageView, m_nameLabel, m_commentImage, m_postGifView})
        content.addSubview(v);
    // Above the content view, as the bubble of a chat.
    addSubview(m_commentBackView);
}

void TopPostDetailTableViewCell::setTopPostDetailCommentModel(std::shared_ptr<TopPostDetailCommentModel> model)
{
    // Nothing is drawn yet: several changes before the next layout pass cost one fill, and the
    // last row set is the one shown.
    m_model = std::move(model);
    setNeedsLayout();
}

void TopPostDetailTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    // The bubble is a child of the cell and not of the content view, so its place in front is
    // renewed on every pass.
    bringSubviewToFront(m_commentBackView.get());
    if (!m_model)
        return;
    const TopPostDetailCommentModel& row = *m_model;
    const double W = screenWidth();
    const double m = pinnedBubbleMargin();

    showAvatar(*m_avatarImageView, m_avatarUrl, row.avatar);
    m_nameLabel->setText(displayName(row.name));
    m_postTimeLabel->setText(UIUtilTool::convertTimeStampToLatestTimeFormat(row.publishTime));
    // The time label hugs its text with 8 points to spare and is centred in the 100-point holder:
    // a text 52 wide gives a label 60 wide at x 20.
    const double timeWidth = calculationTextSize(m_postTimeLabel->text(), m_postTimeLabel->font()).width + 8;
    m_postTimeLabel->setFrame({(100 - timeWidth) / 2, 6.5, timeWidth, 19});

    // This one test picks the row's kind. All three views are set each time because a reused cell
    // may have shown the other kind before.
    const bool textRow = row.emotionString.empty();
    m_commentBackView->setHidden(!textRow);
    m_commentImage->setHidden(!textRow);
    m_postGifView->setHidden(textRow);
    if (textRow) {
        // Ends a load left from an earlier picture row, so it cannot finish behind the text.
        // Forgetting the address makes the cell ask again if it later gets that same picture.
        m_postGifView->cancelImageLoad();
        m_pictureUrl.clear();
        m_commentLabel->setText(row.content);
        auto [width, height] = pinnedTextBox(row.content, W);
        const double bubble = W - 67 - m;
        // The 28 and 22 are the label's insets on both sides, 13 and 15 across, 11 and 11 down. A
        // text 100 wide gives a bubble 128 wide, and a long one stops at the full bubble width.
        m_commentBackView->setFrame({67, 54, std::min(bubble, width + 28), height + 22});
        m_commentLabel->setFrame({13, 11, width, height});
        m_commentImage->setFrame({62 - 5, m_commentBackView->top() + 3, 5, 10});
        return;
    }
    const std::string picture = pictureAddress(row.emotionString);
    // An address that comes out empty has nothing to load, so the failure picture stands in at
    // once.
    if (picture.empty()) {
        m_postGifView->cancelImageLoad();
        m_pictureUrl.clear();
        m_postGifView->setImage(kit::Image::named("loading2_detail.png"));
    } else if (picture != m_pictureUrl) {
        // The address is stored before the load starts, so further layout passes for the same row
        // skip this branch and don't restart the download.
        m_pictureUrl = picture;
        std::weak_ptr<TopPostDetailTableViewCell> weak = kit::weakFrom(this);
        m_postGifView->setImageWithUrl(picture, kit::Image::named("loading_detail.png"), [weak](const kit::ImageDownloadResult& result) {
            auto self = weak.lock();
            // A cancelled load leaves image and frame alone, as the cell may already be showing
            // something else.
            if (!self || result.cancelled)
                return;
            if (!result.succeeded())
                self->m_postGifView->setImage(kit::Image::named("loading2_detail.png"));
            // The real proportions are known only now, so the frame is fitted a second time, after
            // the pass below used whatever image was there.
            self->fitPicture();
        });
    }
    // Runs even when no load was started, so an image already in the view gets its frame on every
    // pass.
    fitPicture();
}

void TopPostDetailTableViewCell::fitPicture()
{
    // Every picture fits a 120.5-point box, keeping its proportions, so no row is outgrown.
    double w = pictureBox, h = pictureBox;
    // Without an image, or with one lacking width or height, the full box is kept, which also
    // avoids dividing by zero. The smaller scale wins: 241 by 482 gives 0.25 and a frame of 60.25
    // by 120.5. Small images are enlarged by the same rule.
    if (auto image = m_postGifView->image(); image && image->size().width > 0 && image->size().height > 0) {
        const kit::Size s = image->size();
        const double scale = std::min(pictureBox / s.width, pictureBox / s.height);
        w = s.width * scale;
        h = s.height * scale;
    }
    m_postGifView->setFrame({67, 54, w, h});
}

// --- List ------------------------------------------------------------------------------------

TopPostDetailTableView::TopPostDetailTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : BaseTableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(true);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(hexColor(0xF5F5F5));
}

std::shared_ptr<kit::TableViewCell> TopPostDetailTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<TopPostDetailTableViewCell>(table.dequeueReusableCell(TopPostDetailTableViewCell::reuseIdentifier));
    if (!cell)
        cell = std::make_shared<TopPostDetailTableViewCell>();
    // When there is no row the cell gets null, and its layout then stops before touching the
    // labels.
    cell->setTopPostDetailCommentModel(dataListItem<TopPostDetailCommentModel>(*m_dataList, indexPath.row));
    return cell;
}

std::optional<double> TopPostDetailTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto row = dataListItem<TopPostDetailCommentModel>(*m_dataList, indexPath.row);
    return row ? pinnedRowHeight(*row, screenWidth()) : kPinnedPictureRow;
}

// --- Page ------------------------------------------------------------------------------------

TopPostDetailViewController::TopPostDetailViewController(std::int64_t topPostModelId, std::string topPostModelTitle)
    : m_topPostModelId(topPostModelId)
    , m_topPostModelTitle(std::move(topPostModelTitle))
{
}

TopPostDetailViewController::~TopPostDetailViewController()
{
    // The title and the expander sit in the navigation bar the stack's other screens share.
    if (m_titlelabel)
        m_titlelabel->removeFromSuperview();
    if (m_titleShowButton)
        m_titleShowButton->removeFromSuperview();
}

void TopPostDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The list has to exist before the request goes out, because the reply writes to it without a
    // null check.
    initViews();
    initNavView();
    getNewTopPostDetailDataWithTopPostModelId(m_topPostModelId);
}

void TopPostDetailViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (auto* stack = navigationController()) {
        // Covers a page that had no navigation stack when its view loaded, or that now sits under
        // another bar. The expander may be null, as short titles have none.
        for (auto* v : {static_cast<kit::View*>(m_titlelabel.get()), static_cast<kit::View*>(m_titleShowButton.get())}) {
            if (v && v->superview() != &stack->navigationBar())
                stack->navigationBar().addSubview(v->shared_from_this());
        }
    }
    if (m_titlelabel)
        m_titlelabel->setHidden(false);
    if (m_titleShowButton)
        m_titleShowButton->setHidden(false);
}

void TopPostDetailViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // Hidden and not removed, so the next screen's bar is free of them and coming back only has to
    // show them again.
    if (m_titlelabel)
        m_titlelabel->setHidden(true);
    if (m_titleShowButton)
        m_titleShowButton->setHidden(true);
}

void TopPostDetailViewController::initNavView()
{
    const double W = screenWidth();
    m_titlelabel = std::make_shared<kit::Label>(kit::Rect {67, 12, W - 134, 20});
    m_titlelabel->setTextAlignment(kit::TextAlignment::Center);
    m_titlelabel->setTextColor(kit::Color::white());
    m_titlelabel->setFont(kit::Font::boldSystem(17));
    m_titlelabel->setText(m_topPostModelTitle);
    auto* stack = navigationController();
    if (stack)
        stack->navigationBar().addSubview(m_titlelabel);
    // Only a title too wide for its label gets the expander; on a 320-point screen the limit is
    // 186. Otherwise m_titleShowButton stays null, which is why its other uses check it.
    if (calculationTextSize(m_topPostModelTitle, kit::Font::system(17)).width <= W - 134)
        return;
    // Centred right under the title: at 320 points wide it sits at x 135, y 32.
    m_titleShowButton = std::make_shared<kit::Button>(kit::Rect {m_titlelabel->left() + (m_titlelabel->width() - 50) / 2, m_titlelabel->bottom(), 50, 15});
    m_titleShowButton->setImage(kit::Image::named("navbar_zhankai.png"));
    m_titleShowButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &TopPostDetailViewController::titleShowButtonClick));
    if (stack)
        stack->navigationBar().addSubview(m_titleShowButton);
}

void TopPostDetailViewController::initViews()
{
    const double W = screenWidth();
    m_topTableView = std::make_shared<TopPostDetailTableView>(kit::Rect {0, 0, W, screenHeight() - topBarsHeight}, kit::TableViewStyle::Grouped);
    view()->addSubview(m_topTableView);
    // The pull-up block ignores a pull while this flag is false, so it must start true for the
    // first one to get through.
    m_topTableView->setIsPullUpComplete(true);
    m_topTableView->setPullDownReload(kit::bindWeak(this, &TopPostDetailViewController::reloadTopPost));
    // The pinned post comes in one page: a pull-up asks for it again.
    m_topTableView->setPullUpBlock(kit::bindWeak(this, [](TopPostDetailViewController& self, BaseTableView& list) {
        if (!list.isPullUpComplete())
            return;
        self.reloadTopPost();
        list.setIsPullUpComplete(false);
    }));

    m_detailTitleLabelBackView = std::make_shared<kit::View>(kit::Rect {0, 0, W, 55});
    m_detailTitleLabelBackView->setBackgroundColor(kit::Color::white());
    auto full = std::make_shared<kit::Label>(kit::Rect {15, 0, W - 30, 55});
    full->setTextAlignment(kit::TextAlignment::Center);
    full->setNumberOfLines(0);
    full->setFont(kit::Font::system(15));
    full->setBackgroundColor(kit::Color::white());
    full->setText(m_topPostModelTitle);
    m_detailTitleLabelBackView->addSubview(full);
    // Added after the list, so the panel slides down over the rows and not behind them.
    view()->addSubview(m_detailTitleLabelBackView);
    // Parks the 55-point panel just above the view, its top at -55, until the expander brings it
    // down.
    m_detailTitleLabelBackView->setBottom(0);
}

void TopPostDetailViewController::titleShowButtonClick()
{
    if (!m_titleShowButton)
        return;
    // The animation blocks hold their own reference to the panel and so don't depend on this
    // controller.
    auto panel = m_detailTitleLabelBackView;
    // The button's selected state is the only record of whether the panel is open.
    if (!m_titleShowButton->isSelected()) {
        m_titleShowButton->setSelected(true);
        m_titleShowButton->setImage(kit::Image::named("navbar_shouqi.png"));
        kit::View::animate(0.3, [panel] { panel->setTop(0); });
    } else {
        m_titleShowButton->setSelected(false);
        m_titleShowButton->setImage(kit::Image::named("navbar_zhankai.png"));
        kit::View::animate(0.3, [panel] { panel->setBottom(0); });
    }
}

void TopPostDetailViewController::reloadTopPost() { getNewTopPostDetailDataWithTopPostModelId(m_topPostModelId); }

void TopPostDetailViewController::getNewTopPostDetailDataWithTopPostModelId(std::int64_t id)
{
    const PagedLoad::Token token = m_load.startFirstPage();
    std::weak_ptr<TopPostDetailViewController> weak = kit::weakFrom(this);
    DuelingDetailModel::getDuelingDetailWithAid(id,
        [weak, token](bool success, const std::optional<ModelList<TopPostDetailCommentModel>>& rows, const kit::Json& reply) {
            auto self = weak.lock();
            // The controller is checked first because m_load belongs to it. A superseded reply
            // leaves here, before it can touch the rows or end the loading state of the newer
            // request.
            if (!self || !self->m_load.end(token))
                return;
            auto& list = *self->m_topTableView;
            // The rows are swapped as a whole, and only when the reply carries them; after a
            // failure the list keeps what it showed.
            if (success && rows) {
                auto data = std::make_shared<DataList>();
                for (const auto& row : *rows)
                    data->push_back(row);
                list.setDataList(data);
            }
            // The loading states end on success and failure alike, otherwise a failed request
            // would leave the list waiting.
            list.doneLoadingTableViewData();
            list.endPaging();
            list.setIsPullDownComplete(true);
            if (success) {
                list.reloadData();
                return;
            }
            const std::string message = replyMessage(reply);
            // The server's own message is preferred, and the general text fills in when the reply
            // has none.
            UIUtilTool::showHUD(message.empty() ? serverErrorText : message, 1.0, *self->view());
        });
}

} // namespace mirel
