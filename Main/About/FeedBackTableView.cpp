/*
 * Draws the feedback conversation as chat bubbles and fetches the pictures of its messages. The
 * list computes row heights from the model alone, before a cell exists, and the cell repeats the
 * same width arithmetic in layoutSubviews(), so the two must be changed together. A picture is
 * asked for when its row is built, loaded on a worker, and handed on the main thread to the
 * visible cells that show it. The header above the rows opens the contact form.
 */
#include "Main/About/FeedBackTableView.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/About/ContactMethodViewController.h"
#include "Main/About/FeedbackClient.h"
#include "Main/About/FeedbackRecords.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <cmath>
#include <utility>

namespace mirel {

namespace {

// Room the bubble leaves beside it: less on the small screens.
double bubbleSideRoom()
{
    return isIPhone4Screen() || isIPhone5Screen() ? 45 : 55;
}

double feedbackOneLineWidth(const std::string& text)
{
    return UIUtilTool::calculationTextSizeWithFont(systemFont(15), text).width;
}

} // namespace

// The cell.

FeedBackTableViewCell::FeedBackTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
    initSubViews();
}

void FeedBackTableViewCell::initSubViews()
{
    const double W = screenWidth();
    setBackgroundColor(hexColor(0xF5F5F5));
    m_postTimeLabel = std::make_shared<kit::Label>(kit::Rect {0, 15, W, 19});
    m_postTimeLabel->setTextAlignment(kit::TextAlignment::Center);
    m_postTimeLabel->setFont(systemFont(11));
    m_postTimeLabel->setTextColor(hexColor(0x646464));
    contentView()->addSubview(m_postTimeLabel);

    m_avatarImageView = std::make_shared<kit::ImageView>(kit::Rect {15, 44, 40, 40});
    m_avatarImageView->setImage(kit::Image::named(developerAvatarPicture));
    contentView()->addSubview(m_avatarImageView);

    // Starts with no size; layoutSubviews() sizes the bubble to its text and moves it to the
    // sender's side.
    m_commentBackView = std::make_shared<kit::View>(kit::Rect {70, 44, 0, 0});
    m_commentBackView->setCornerRadius(3);
    addSubview(m_commentBackView);

    m_commentLabel = std::make_shared<kit::Label>(kit::Rect {15, 11, W - 88, 40});
    m_commentLabel->setNumberOfLines(0);
    m_commentLabel->setFont(systemFont(15));
    m_commentBackView->addSubview(m_commentLabel);

    m_commentImage = std::make_shared<kit::ImageView>(kit::Rect {65, 47, 5, 10});
    m_commentImage->setImage(kit::Image::named(developerBubblePicture));
    addSubview(m_commentImage);

    m_postView = std::make_shared<kit::ImageView>(kit::Rect {70, 44, 120, 120});
    addSubview(m_postView);
}

void FeedBackTableViewCell::setFeedModel(std::shared_ptr<FeedBackModel> model)
{
    // Only stores the model and asks for a layout pass; the texts, colours and frames are set from
    // it in layoutSubviews().
    m_feedModel = std::move(model);
    setNeedsLayout();
}

void FeedBackTableViewCell::setPicture(kit::ImagePtr picture)
{
    // Null clears the view, which a reused cell needs so that it doesn't keep the picture of its
    // former row.
    m_postView->setImage(std::move(picture));
}

void FeedBackTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!m_feedModel)
        return;
    const FeedBackModel& model = *m_feedModel;
    const double W = screenWidth();
    // The model holds milliseconds and the formatter is given whole seconds: 1500 becomes 1.
    m_postTimeLabel->setText(UIUtilTool::formatTheTimeWithTimeStamp(model.created_at / 1000));
    m_commentLabel->setText(model.content);
    m_postView->setWidth(FeedBackTableView::pictureSide);
    m_postView->setHeight(FeedBackTableView::pictureSide);

    const bool user = model.type == "user_reply";
    if (!user && model.type != "dev_reply")
        return;
    // Text wins over the picture: a message that has both shows its bubble and hides the picture.
    const bool text = feedbackHasContent(model);
    m_avatarImageView->setHidden(user);
    m_commentImage->setImage(kit::Image::named(user ? userBubblePicture : developerBubblePicture));
    m_commentImage->setHidden(user ? false : !text);
    m_postView->setHidden(text);
    m_commentLabel->setHidden(!text);
    m_commentBackView->setHidden(!text);
    m_commentLabel->setTextAlignment(kit::TextAlignment::Left);
    m_commentLabel->setBackgroundColor(kit::Color::clear());
    m_commentBackView->setBackgroundColor(user ? kit::Color::white() : hexColor(0xA0E47B));

    // The bubble is 30 wider than its label, 15 on each side. With a limit of 300, a text 200 wide
    // gets a label of 200 in a bubble of 230; one of 400 wraps in a label of 270 in a bubble of
    // 300.
    const double limit = FeedBackTableView::widthLimit(model);
    m_commentBackView->setWidth(limit);
    const std::string& content = model.content;
    double oneLine = feedbackOneLineWidth(content);
    if (oneLine < limit) {
        m_commentBackView->setWidth(oneLine + 30);
        m_commentLabel->setWidth(oneLine);
    } else {
        m_commentLabel->setWidth(limit - 30);
    }
    // The height depends on the wrapping width, so the label's width has to be final by now. The
    // 22 added for the bubble is 11 above and 11 below the label.
    m_commentLabel->setHeight(UIUtilTool::calculationTextHeightWithFont(systemFont(15), content, m_commentLabel->width()));
    m_commentBackView->setHeight(m_commentLabel->height() + 22);
    // Placed last, since setting the right edge relies on the final width. The 5-point tail sits
    // outside the bubble: from W - 20 to W - 15 for the user, from 65 to 70 for the developers,
    // next to the avatar.
    if (user) {
        m_commentBackView->setRight(W - 20);
        m_commentImage->setLeft(m_commentBackView->right());
        m_postView->setRight(W - 20);
    } else {
        m_commentBackView->setLeft(70);
        m_commentImage->setRight(m_commentBackView->left());
        m_postView->setLeft(70);
    }
}

// The list.

FeedBackTableView::FeedBackTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : BaseTableView(frame, style)
{
}

double FeedBackTableView::widthLimit(const FeedBackModel& model)
{
    const double W = screenWidth();
    // On a screen 375 wide with a side room of 55 this gives 300 for the user and 250 for the
    // developers, whose bubbles start further in to clear the avatar.
    return (feedbackIsUserReply(model) ? W - 20 : W - 70) - bubbleSideRoom();
}

// Must give the same width as the label gets in layoutSubviews(); otherwise the row height is
// measured for a different wrapping than the one drawn.
double FeedBackTableView::wrapWidth(const FeedBackModel& model)
{
    double limit = widthLimit(model);
    double oneLine = feedbackOneLineWidth(model.content);
    return oneLine < limit ? oneLine : limit - 30;
}

double FeedBackTableView::rowHeight(const FeedBackModel& model)
{
    // The picture starts at 44 and is 120 high, which leaves 1 point below it.
    if (!feedbackHasContent(model))
        return 165;
    // 66 is the 44 above the bubble plus its padding of 22, so a text 36 high makes a row of 102
    // that ends where the bubble does.
    return UIUtilTool::calculationTextHeightWithFont(systemFont(15), model.content, wrapWidth(model)) + 66;
}

std::optional<double> FeedBackTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto model = dataListItem<FeedBackModel>(*dataList(), indexPath.row);
    return model ? rowHeight(*model) : 165;
}

std::shared_ptr<kit::TableViewCell> FeedBackTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<FeedBackTableViewCell>(table.dequeueReusableCell(cellIdentifier));
    if (!cell) {
        cell = std::make_shared<FeedBackTableViewCell>(kit::TableViewCellStyle::Default, cellIdentifier);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    if (auto model = dataListItem<FeedBackModel>(*dataList(), indexPath.row)) {
        // Set even when there is no picture to show yet, to clear a reused cell. If the load is
        // still running, pictureArrived() fills the cell in later.
        cell->setPicture(model->pic_id.empty() ? nullptr : picture(model->pic_id));
        cell->setFeedModel(std::move(model));
    }
    return cell;
}

kit::ImagePtr FeedBackTableView::picture(const std::string& picId)
{
    // A stored null counts as found, so a picture that could not be loaded is not asked for again.
    if (auto it = m_pictures.find(picId); it != m_pictures.end())
        return it->second;
    // insert() reports false when the id is already in the set, so rows built during a load don't
    // start a second one.
    if (!m_picturesLoading.insert(picId).second)
        return nullptr;
    ++m_pictureLoads;
    // Points to pixels, rounded up: 120 at a scale of 3 is 360.
    const int maxPixelSize = static_cast<int>(std::ceil(pictureSide * screenScale()));
    // Runs on a worker, so it touches no member of the list. It holds the client by shared pointer
    // to keep it alive, and the list only weakly, so a load doesn't prolong the list's life.
    auto load = [client = FeedbackClient::sharedPointer(), picId, maxPixelSize, done = kit::bindWeak(this, &FeedBackTableView::pictureArrived)]() mutable {
        kit::ImagePtr image = client->picture(picId, maxPixelSize);
        // The result goes back to the main thread, where the list's maps and cells are used; they
        // have no lock.
        kit::dispatchMainAsync([done = std::move(done), picId = std::move(picId), image = std::move(image)]() mutable { done(std::move(picId), std::move(image)); });
    };
    // Handed to a worker two frames later, after the paint that laid this row out (rows laid out
    // while the loop runs its queue or its timers would start it before that paint from a
    // closure queued now, or from a timer due within the frame): a photo's decode takes a worker
    // a while, and on a busy machine it would share a processor with the page's first paint and
    // hold it back.
    kit::dispatchAfter(2.0 / 60, [load = std::move(load)]() mutable { kit::dispatchGlobalAsync(kit::QueuePriority::Default, std::move(load)); });
    return nullptr;
}

void FeedBackTableView::pictureArrived(std::string picId, kit::ImagePtr picture)
{
    m_picturesLoading.erase(picId);
    for (auto& visible : visibleCells()) {
        auto cell = std::dynamic_pointer_cast<FeedBackTableViewCell>(visible);
        // Matched by picture id rather than by row, because by now a cell may have been reused for
        // another message, and several rows may show the same picture.
        if (cell && cell->feedModel() && cell->feedModel()->pic_id == picId)
            cell->setPicture(picture);
    }
    // Comes last because it moves from both arguments, which the loop above still reads.
    m_pictures.emplace(std::move(picId), std::move(picture));
}

std::shared_ptr<kit::View> FeedBackTableView::viewForHeaderInSection(kit::TableView&, std::size_t)
{
    const double W = screenWidth();
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, 40});
    header->setBackgroundColor(kit::Color::white());
    auto label = std::make_shared<kit::Label>(kit::Rect {15, 10, W - 30, 20});
    label->setText("联系方式");
    label->setTextColor(hexColor(0x646464));
    header->addSubview(label);
    auto next = std::make_shared<kit::ImageView>(kit::Rect {});
    next->setImage(kit::Image::named(FeedBackTableViewCell::contactArrowPicture));
    // The arrow needs its size before it can be placed by its right edge and centred in the
    // 40-point header: a height of 12 gives a top of 14.
    next->sizeToFit();
    next->setRight(W - 15);
    next->setTop((40 - next->height()) / 2);
    header->addSubview(next);
    header->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &FeedBackTableView::tapclick)));
    return header;
}

void FeedBackTableView::tapclick()
{
    auto owner = viewController();
    // Without an owning page inside a navigation controller there is nothing to push onto, so the
    // tap does nothing.
    if (!owner || !owner->navigationController())
        return;
    owner->navigationController()->pushViewController(std::make_shared<ContactMethodViewController>(), true);
}

} // namespace mirel
