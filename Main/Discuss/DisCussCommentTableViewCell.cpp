#include "Main/Discuss/DisCussCommentTableViewCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/LongPressGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Discuss/DiscussCellSupport.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/PictureFileAct.h"

namespace mirel {

namespace {
constexpr double kPictureCellButtonWidth = 60, kPictureCellButtonHeight = 28;
// What a line whose picture failed to load shows in its place.
constexpr const char* kFailedPicture = "loading2.png";
} // namespace

DisCussCommentTableViewCell::DisCussCommentTableViewCell(kit::TableViewCellStyle style, std::string identifier)
    : kit::TableViewCell(style, std::move(identifier))
{
    setBackgroundColor(kit::Color::white());
    m_postImageview = std::make_shared<kit::ImageView>(kit::Rect {63, 5, kPictureSide, kPictureSide});
    m_postImageview->setUserInteractionEnabled(true);
    m_postImageview->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapClick(); }));
    auto press = std::make_shared<kit::LongPressGestureRecognizer>([this](kit::GestureRecognizer&) { longPressClick(); });
    press->setMinimumPressDuration(0.5);
    m_postImageview->addGestureRecognizer(press);
    contentView()->addSubview(m_postImageview);

    // The collect button's right edge 15 (25) points from the screen's, the send button 9 (20)
    // points before it, by the screen mode.
    const bool small = isIPhone4Screen() || isIPhone5Screen();
    const double W = screenWidth();
    const double y = (125 - kPictureCellButtonHeight) / 2;
    const double collectRight = W - (small ? 15 : 25);
    m_collectionButton = std::make_shared<kit::Button>(kit::Rect {collectRight - kPictureCellButtonWidth, y, kPictureCellButtonWidth, kPictureCellButtonHeight});
    m_senderButton = std::make_shared<kit::Button>(
        kit::Rect {m_collectionButton->left() - (small ? 9 : 20) - kPictureCellButtonWidth, y, kPictureCellButtonWidth, kPictureCellButtonHeight});
    m_senderButton->setTitle(std::string("发送"));
    for (auto& button : {m_senderButton, m_collectionButton}) {
        button->titleLabel()->setFont(systemFont(13));
        button->setTitleColor(hexColor(0x646464));
        button->setHidden(true);
        contentView()->addSubview(button);
    }
    m_senderButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { sendAction(); });
    m_collectionButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { collectionAction(); });
    setCollected(false);
}

kit::Rect DisCussCommentTableViewCell::fittedFrame(kit::Size size)
{
    double w = size.width, h = size.height;
    if (w > kPictureSide || h > kPictureSide) {
        if (w > h) {
            h = h * kPictureSide / w;
            w = kPictureSide;
        } else {
            w = w * kPictureSide / h;
            h = kPictureSide;
        }
    }
    return {63, 5, w, h};
}

void DisCussCommentTableViewCell::setCollected(bool collected)
{
    m_collectionButton->setEnabled(!collected);
    m_collectionButton->setImage(kit::Image::named(collected ? "collection1.png" : "collection.png"));
    m_collectionButton->setTitle(std::string(collected ? "已收藏" : "收藏"));
}

void DisCussCommentTableViewCell::setDisCussComModel(std::shared_ptr<DisCussPicCommentModel> model)
{
    // The same line with its picture already in place needs no new load.
    if (!(model && model == m_model && m_picture)) {
        m_model = std::move(model);
        m_picture = nullptr;
        m_pictureFailed = false;
        loadPicture();
    }
    // A reused cell shows the collect state of the line it is given, not of its last line.
    refreshCollectButton();
    setNeedsLayout();
}

void DisCussCommentTableViewCell::prepareForReuse()
{
    kit::TableViewCell::prepareForReuse();
    // A load still on its way is dropped; an arrived picture stays (a GIF playing from its file
    // plays on when the table gives the cell the same line again, as a reload does).
    if (!m_picture)
        m_postImageview->cancelImageLoad();
}

void DisCussCommentTableViewCell::loadPicture()
{
    m_postImageview->setFrame({63, 5, kPictureSide, kPictureSide});
    const std::string address = pictureAddress(m_model ? m_model->emotionsStr : std::string());
    if (address.empty()) {
        m_postImageview->cancelImageLoad();
        m_postImageview->setImage(kit::Image::named("loading.png"));
        return;
    }
    std::weak_ptr<DisCussCommentTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DisCussPicCommentModel> forLine = m_model;
    m_postImageview->setImageWithUrl(address, kit::Image::named("loading.png"), [weak, forLine, address](const kit::ImageDownloadResult& result) {
        auto self = weak.lock();
        auto line = forLine.lock();
        // Only the line this load was asked for takes its picture.
        if (!self || !line || self->m_model != line || result.cancelled)
            return;
        if (!result.image) {
            // A load that failed says so, and the line offers no act on a picture it cannot
            // show; the line given again (a reload) tries again.
            self->m_postImageview->setImage(kit::Image::named(kFailedPicture));
            self->m_pictureFailed = true;
            return;
        }
        self->pictureArrived(line, address, result);
    });
}

void DisCussCommentTableViewCell::pictureArrived(const std::shared_ptr<DisCussPicCommentModel>& line, const std::string& address,
    const kit::ImageDownloadResult& result)
{
    m_picture = result.image;
    line->emotionStringMemoryCache = address;
    // The view is fitted to the picture's own proportions; a stand-in read smaller keeps them.
    const double scale = m_picture->scale() > 0 ? m_picture->scale() : 1;
    m_postImageview->setFrame(fittedFrame({m_picture->pixelWidth() / scale, m_picture->pixelHeight() / scale}));
    // Whether it is a favourite is read by its address (and its key once an act made it): the
    // key, a decode and an encode of the whole file, is made only when an act needs it. The
    // file's bytes (`result.bytes`) are not kept: an act reads them again.
    refreshCollectButton();
}

void DisCussCommentTableViewCell::withFileAndKey(std::function<void(DisCussCommentTableViewCell& cell, const kit::PictureFile& file,
        const std::string& key, const kit::ImagePtr& shown)> act, std::shared_ptr<const void> underWay)
{
    if (!m_model)
        return;
    // The file is fetched for the act, whether or not the line's picture has arrived: from the
    // disk store the load wrote it to, else by its address (joining a download under way), under
    // the loading sign; "图片加载失败" when it cannot be had. It is never the placeholder nor
    // what the line shows.
    const std::string address = pictureAddress(m_model->emotionsStr);
    if (address.empty())
        return;
    if (m_pictureFailed) {
        // Whether or not its file arrived: the line cannot show it.
        sayUnavailable(actMessagesView(*this));
        return;
    }
    std::weak_ptr<DisCussCommentTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DisCussPicCommentModel> forLine = m_model;
    // The key an earlier act made of the same address's file is the file's key: it is not made
    // again (a decode and an encode of the whole file).
    withFetchedPictureFileAndKey(address, m_model->pictureKey, actMessagesView(*this), [weak, forLine, shown = m_picture, act = std::move(act), underWay = std::move(underWay)](const kit::PictureFile& file, const std::string& key) {
        auto self = weak.lock();
        auto line = forLine.lock();
        if (!self || !line)
            return;
        if (line->pictureKey.empty())
            line->pictureKey = key;
        const bool showsLine = self->m_model == line;
        // What shows the line now (its picture may have arrived meanwhile), else what it showed.
        act(*self, file, key, showsLine && self->m_picture ? self->m_picture : shown);
    });
}

void DisCussCommentTableViewCell::refreshCollectButton()
{
    // A line can be collected unless the favourites hold its picture (by its address, or its key
    // once known) or a collect of it is under way.
    const std::string address = m_model ? pictureAddress(m_model->emotionsStr) : std::string();
    const bool favourite = m_model && SQLiteManager::shareSQLiteManager().isFavouritePicture(m_model->pictureKey, address);
    setCollected(favourite);
    m_collectionButton->setEnabled(m_model && !address.empty() && !favourite && !m_model->collecting);
}

void DisCussCommentTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!m_model)
        return;
    m_senderButton->setHidden(!m_model->isShowButton);
    m_collectionButton->setHidden(!m_model->isShowButton);
}

void DisCussCommentTableViewCell::tapClick()
{
    if (!m_model)
        return;
    m_model->isShowButton = true;
    m_senderButton->setHidden(false);
    m_collectionButton->setHidden(false);
    // The page reloads the table from here; keep the cell alive through it.
    auto self = kit::sharedFrom(this);
    if (auto delegate = m_delegate.lock())
        delegate->postImageTapClick(*this);
    refreshCollectButton();
}

void DisCussCommentTableViewCell::sendAction()
{
    withFileAndKey([](DisCussCommentTableViewCell& cell, const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown) {
        if (auto delegate = cell.m_delegate.lock())
            delegate->sendButtonDone(file, key, shown);
    });
}

void DisCussCommentTableViewCell::collectionAction()
{
    if (!m_model || m_model->collecting || !m_collectionButton->isEnabled())
        return;
    // Disabled until the collect ends, however it ends: a second tap saves no second copy.
    m_model->collecting = true;
    refreshCollectButton();
    std::weak_ptr<DisCussCommentTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DisCussPicCommentModel> forLine = m_model;
    auto underWay = whileUnderWay([weak, forLine] {
        auto line = forLine.lock();
        if (!line)
            return;
        line->collecting = false;
        if (auto self = weak.lock(); self && self->m_model == line)
            self->refreshCollectButton();
    });
    withFileAndKey(
        [](DisCussCommentTableViewCell& cell, const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown) {
            if (auto delegate = cell.m_delegate.lock())
                delegate->collectButtonDone(file, key, shown);
        },
        std::move(underWay));
}

void DisCussCommentTableViewCell::longPressClick()
{
    if (!m_model)
        return;
    auto self = kit::sharedFrom(this);
    if (auto delegate = m_delegate.lock())
        delegate->longPressClick(*this);
}

} // namespace mirel
