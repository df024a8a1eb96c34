#include "Main/Discuss/DisCussCommentTableViewCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/LongPressGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Discuss/DiscussCellSupport.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/PictureFileAct.h"

namespace mirel {

namespace {
constexpr double kPictureCellButtonWidth = 60, kPictureCellButtonHeight = 28;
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
        m_file = {};
        if (m_fileFetch)
            m_fileFetch->cancel();
        m_fileFetch.reset();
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
    if (m_fileFetch)
        m_fileFetch->cancel();
    m_fileFetch.reset();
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
        if (!self || !line || self->m_model != line || !result.image)
            return;
        self->pictureArrived(line, address, result);
    });
}

void DisCussCommentTableViewCell::pictureArrived(const std::shared_ptr<DisCussPicCommentModel>& line, const std::string& address,
    const kit::ImageDownloadResult& result)
{
    m_picture = result.image;
    m_file = result.file();
    m_file.address = address;
    line->emotionStringMemoryCache = address;
    // The view is fitted to the picture's own proportions; a stand-in read smaller keeps them.
    const double scale = m_picture->scale() > 0 ? m_picture->scale() : 1;
    m_postImageview->setFrame(fittedFrame({m_picture->pixelWidth() / scale, m_picture->pixelHeight() / scale}));
    refreshCollectButton();
    if (!m_file.empty()) {
        if (line->pictureKey.empty())
            keyFile(line, m_file);
        return;
    }
    // The load gave no bytes (a memory hit whose disk copy is gone): the file is fetched for the
    // key and for the acts, without a sign (nothing was asked for yet).
    std::weak_ptr<DisCussCommentTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DisCussPicCommentModel> forLine = line;
    m_fileFetch = kit::ImageDownloader::shared().fetchFile(address, [weak, forLine](const std::expected<kit::PictureFile, std::string>& file) {
        auto self = weak.lock();
        auto line = forLine.lock();
        if (!self || !line || self->m_model != line || !file)
            return;
        self->m_fileFetch.reset();
        self->m_file = *file;
        if (line->pictureKey.empty())
            self->keyFile(line, *file);
    });
}

void DisCussCommentTableViewCell::keyFile(const std::shared_ptr<DisCussPicCommentModel>& line, const kit::PictureFile& file)
{
    // The key decodes the file's first frame and encodes it (tens of milliseconds): worked out on
    // the worker pool, once per file.
    std::weak_ptr<DisCussCommentTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DisCussPicCommentModel> forLine = line;
    PictureKey::makeAsync(file, ".gif", [weak, forLine](const std::string& key) {
        auto line = forLine.lock();
        if (!line || key.empty())
            return;
        if (line->pictureKey.empty())
            line->pictureKey = key;
        auto self = weak.lock();
        if (self && self->m_model == line)
            self->refreshCollectButton();
    });
}

void DisCussCommentTableViewCell::withFileAndKey(std::function<void(DisCussCommentTableViewCell& cell, const kit::PictureFile& file,
        const std::string& key, const kit::ImagePtr& shown)> act)
{
    // Nothing to act on until the line's picture has arrived: never its placeholder.
    if (!m_model || !m_picture)
        return;
    std::weak_ptr<DisCussCommentTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DisCussPicCommentModel> forLine = m_model;
    withPictureFileAndKey(m_file, pictureAddress(m_model->emotionsStr), actMessagesView(*this),
        [weak, forLine, shown = m_picture, act = std::move(act)](const kit::PictureFile& file, const std::string& key) {
            auto self = weak.lock();
            auto line = forLine.lock();
            if (!self || !line)
                return;
            if (line->pictureKey.empty())
                line->pictureKey = key;
            if (self->m_model == line && self->m_file.empty())
                self->m_file = file;
            act(*self, file, key, shown);
        });
}

void DisCussCommentTableViewCell::refreshCollectButton()
{
    // An arrived picture can be collected unless its key, once known, is among the favourites.
    const bool arrived = m_picture && m_model;
    const bool favourite = arrived && !m_model->pictureKey.empty()
        && SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(m_model->pictureKey);
    setCollected(favourite);
    m_collectionButton->setEnabled(arrived && !favourite);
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
    if (!m_collectionButton->isEnabled())
        return;
    withFileAndKey([](DisCussCommentTableViewCell& cell, const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown) {
        if (auto delegate = cell.m_delegate.lock())
            delegate->collectButtonDone(file, key, shown);
    });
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
