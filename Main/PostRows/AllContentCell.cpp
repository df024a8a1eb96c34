/*
 * Shows a post in a list: title, one line of text, theme link, a strip of pictures, and a footer
 * with counts and either author and time or an activity banner. Work is split in two:
 * setPostListModel binds texts, measures them into m_measures and starts picture loads, while
 * layoutSubviews only places the results, remeasuring the title when the width changes. Layout
 * therefore depends on an earlier bind. dequeue joins reuse, creation and binding for callers.
 */
#include "Main/PostRows/AllContentCell.h"

#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/PostRows/PostRowLayout.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {

std::shared_ptr<kit::Label> makePostLabel(const kit::Font& font, std::uint32_t colour)
{
    auto label = std::make_shared<kit::Label>();
    label->setFont(font);
    label->setTextColor(hexColor(colour));
    label->setTextAlignment(kit::TextAlignment::Left);
    return label;
}

// The activity tag's background, stretched around its title.
kit::ImagePtr stretchImage(const kit::ImagePtr& image)
{
    // A missing image is passed on as null, because its size is read next.
    if (!image)
        return nullptr;
    const kit::Size s = image->size();
    return image->resizable({s.height / 2, s.width / 2, s.height / 2, s.width / 2 + 20}, kit::ResizingMode::Stretch);
}

} // namespace

AllContentCell::AllContentCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    initSubviews();
}

void AllContentCell::initSubviews()
{
    const double W = screenWidth();
    // layoutSubviews works out the picture side from the screen width too, so the strip keeps this
    // size.
    const double p = postPictureSide(W);
    auto& content = *contentView();
    content.setBackgroundColor(kit::Color::white());

    m_titleLabel = makePostLabel(kit::Font::boldSystem(17), 0x262626);
    m_titleLabel->setFrame({15, 17, W - 30, 17});
    // Zero lifts the line limit: the title wraps freely and its height is measured during layout.
    m_titleLabel->setNumberOfLines(0);
    m_contentLabel = makePostLabel(kit::Font::system(15), 0x515151);
    m_contentLabel->setFrame({15, 0, W - 30, 15});
    m_contentLabel->setNumberOfLines(1);

    m_themeButton = std::make_shared<kit::Button>(kit::Rect {10, 0, 0, 15});
    m_themeButton->setTitleColor(hexColor(0x41BE73));
    m_themeButton->titleLabel()->setFont(kit::Font::system(15));
    m_themeButton->setCornerRadius(3);
    m_themeButton->setClipsToBounds(true);
    m_themeButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { pushThemeVC(); });

    m_pictureBgView = std::make_shared<kit::View>(kit::Rect {15, 0, W - 30, p});
    // All picture views are made once and start hidden; binding a post shows as many as it needs,
    // so scrolling creates no views.
    for (auto& picture : m_pictures) {
        picture = std::make_shared<kit::ImageView>(kit::Rect {0, 0, p, p});
        picture->setContentMode(kit::ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        picture->setHidden(true);
        m_pictureBgView->addSubview(picture);
    }

    m_nickNameLabel = makePostLabel(kit::Font::system(12), 0xB7B7B7);
    m_nickNameLabel->setFrame({15, 0, W - 15, 12});
    m_timeLabel = makePostLabel(kit::Font::system(12), 0xB7B7B7);
    m_timeLabel->setFrame({15, 0, W - 30, 12});
    m_picNumImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 15, 13});
    m_picNumImgView->setImage(kit::Image::named("post_pic_num.png"));
    m_commentNumImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 15, 13});
    m_commentNumImgView->setImage(kit::Image::named("post_comment_num.png"));
    m_picNumLabel = makePostLabel(kit::Font::system(14), 0x515151);
    m_picNumLabel->setFrame({15, 0, W - 15, 14});
    m_commentNumLabel = makePostLabel(kit::Font::system(14), 0x515151);
    m_commentNumLabel->setFrame({15, 0, W - 15, 14});

    m_topLine = std::make_shared<kit::View>(kit::Rect {0, 0, W, 0.5});
    m_topLine->setBackgroundColor(hexColor(0xB5B5B5));
    m_bottomLine = std::make_shared<kit::View>(kit::Rect {0, 0, W, 0.5});
    m_bottomLine->setBackgroundColor(hexColor(0xB5B5B5));

    m_actImageView = std::make_shared<kit::ImageView>(kit::Rect {W - 45, 0, 30, 30});
    m_actImageView->setImage(kit::Image::named("act_mark.png"));
    m_actTitleBtn = std::make_shared<kit::Button>();
    m_actTitleBtn->titleLabel()->setFont(kit::Font::system(13));
    m_actTitleBtn->setTitleColor(kit::Color::white());
    m_actTitleBtn->setBackgroundImage(stretchImage(kit::Image::named("actbg.png")));
    // The tag is a button only for its stretched background and title; it takes no touches of its
    // own.
    m_actTitleBtn->setUserInteractionEnabled(false);
    m_actTitleLable = makePostLabel(kit::Font::system(13), 0xFFFFFF);
    m_actTitleLable->setHidden(true);
    m_actRenImageView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 14, 14});
    m_actRenImageView->setImage(kit::Image::named("act_ren.png"));
    m_actPeopleLable = makePostLabel(kit::Font::system(14), 0xC4C4C4);

    // The order of this list is the stacking order, from the top line at the back to the bottom
    // line at the front.
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_topLine, m_titleLabel, m_contentLabel, m_themeButton,
             m_pictureBgView, m_nickNameLabel, m_timeLabel, m_picNumImgView, m_picNumLabel, m_commentNumImgView, m_commentNumLabel,
             m_actImageView, m_actTitleBtn, m_actTitleLable, m_actRenImageView, m_actPeopleLable, m_bottomLine})
        content.addSubview(v);
}

std::shared_ptr<AllContentCell> AllContentCell::dequeue(kit::TableView& table, std::shared_ptr<PostListModel> post)
{
    // The cast gives null both when the table has no spare cell and when the spare one is of
    // another type. Either way a new cell is made, so callers always get a bound one.
    auto cell = std::dynamic_pointer_cast<AllContentCell>(table.dequeueReusableCell(reuseIdentifier));
    if (!cell)
        cell = std::make_shared<AllContentCell>();
    cell->setPostListModel(std::move(post));
    return cell;
}

void AllContentCell::setPostListModel(std::shared_ptr<PostListModel> model)
{
    // The model is stored before binding because createPicturesOnBgView reads it from the member.
    // A null model skips binding and leaves the old contents in the views, and layout then leaves
    // them where they are.
    m_postListModel = std::move(model);
    if (m_postListModel)
        bindPost(*m_postListModel);
    setNeedsLayout();
}

void AllContentCell::prepareForReuse()
{
    kit::TableViewCell::prepareForReuse();
    // Only the model is dropped. Pictures and their addresses stay, so binding a post with the
    // same pictures needs no new loads. Until the next bind, layout stops early and a tap on the
    // theme link does nothing.
    m_postListModel.reset();
}

std::vector<std::shared_ptr<kit::ImageView>> AllContentCell::shownPictures() const
{
    // Shown pictures always fill the array from the front, so the count alone marks them off.
    return {m_pictures.begin(), m_pictures.begin() + static_cast<std::ptrdiff_t>(m_pictureCount)};
}

// MARK: Binding: texts, their measures and the picture loads, once per post

void AllContentCell::bindPost(const PostListModel& post)
{
    m_titleLabel->setAttributedText(postTitleText(post));
    // No real width equals -1, so the next layout pass must measure the new title even if the
    // row's width has not changed.
    m_measuredTitleWidth = -1; // measured at the width the next layout pass gives
    m_contentLabel->setText(post.content);
    m_contentLabel->setHidden(!postHasText(post));
    const std::string themeName = displayName(post.themeStr);
    m_themeButton->setHidden(themeName.empty());
    const std::string link = "#" + themeName + "#";
    m_themeButton->setTitle(link);
    // The extra 10 points leave 5 on each side of a centred title. With the button starting at x
    // 10, the link text then begins at 15, in line with the labels.
    m_measures.link = calculationTextSize(link, kit::Font::system(15)).width + 10;
    bindFooter(post);
    createPicturesOnBgView();
}

void AllContentCell::bindFooter(const PostListModel& post)
{
    m_nickNameLabel->setText(displayName(post.owner));
    m_timeLabel->setText(UIUtilTool::convertTimeStampToLatestTimeFormat(post.time));
    // Sizes are taken once here so that repeated layout passes need not measure the footer again.
    m_measures.name = calculationTextSize(m_nickNameLabel->text(), m_nickNameLabel->font());
    m_measures.time = calculationTextSize(m_timeLabel->text(), m_timeLabel->font());
    m_commentNumLabel->setText(std::to_string(post.comment_num));
    m_picNumLabel->setText(std::to_string(post.pic_num));
    m_measures.comments = calculationTextSize(m_commentNumLabel->text(), m_commentNumLabel->font()).width;
    m_measures.pictures = calculationTextSize(m_picNumLabel->text(), m_picNumLabel->font()).width;

    // The activity banner takes the place of author and time.
    const bool activity = !post.actTag.empty();
    m_nickNameLabel->setHidden(activity);
    m_timeLabel->setHidden(activity);
    for (auto* v : {static_cast<kit::View*>(m_actImageView.get()), static_cast<kit::View*>(m_actTitleBtn.get()),
             static_cast<kit::View*>(m_actRenImageView.get()), static_cast<kit::View*>(m_actPeopleLable.get())})
        v->setHidden(!activity);
    // The tag and people widths may now be left from an earlier post. placeFooter returns on the
    // same empty-tag test before reading them, so the two conditions must stay alike.
    if (!activity)
        return;
    m_actTitleBtn->setTitle(post.actTag);
    m_actTitleBtn->setTitleEdgeInsets({});
    // Room for the tag's background around its text: a title 52 wide gives a button 92 wide.
    m_measures.tag = calculationTextSize(post.actTag, kit::Font::system(13)).width + 40;
    m_actPeopleLable->setText(std::to_string(post.actNu));
    m_measures.people = calculationTextSize(m_actPeopleLable->text(), m_actPeopleLable->font()).width;
    m_actTitleLable->setText(post.actTag);
}

void AllContentCell::createPicturesOnBgView()
{
    const std::vector<std::string> paths = postPicturePaths(*m_postListModel);
    // Paths beyond maxPictures are ignored.
    m_pictureCount = std::min(paths.size(), maxPictures);
    for (std::size_t i = 0; i < maxPictures; ++i) {
        auto& view = m_pictures[i];
        if (i >= m_pictureCount) {
            // The load is cancelled before the view is emptied, or a late result could fill it
            // again. The address is cleared too; otherwise a later post with the same picture
            // would be taken as already shown and stay blank.
            view->cancelImageLoad();
            view->setImage(nullptr);
            view->setHidden(true);
            m_pictureUrls[i].clear();
            continue;
        }
        view->setHidden(false);
        const std::string address = postPictureAddress(paths[i]);
        if (address.empty()) {
            // Nothing this app loads (a scheme other than http or https).
            view->cancelImageLoad();
            view->setImage(kit::Image::named("loading2.png"));
            m_pictureUrls[i].clear();
            continue;
        }
        if (m_pictureUrls[i] == address)
            continue; // already shown or on its way: the same post again starts nothing new
        // Recorded as the load starts, so that a second bind during the download also finds it and
        // does not start over.
        m_pictureUrls[i] = address;
        // The callback holds the view weakly, so a pending download does not keep it alive after
        // the cell is gone.
        std::weak_ptr<kit::ImageView> weakView = view;
        view->setImageWithUrl(address, kit::Image::named("loading.png"), [weakView](const kit::ImageDownloadResult& result) {
            auto shown = weakView.lock();
            // A cancelled load means the view has been given other work, so the failure picture
            // must not be drawn over it. A real failure shows it in place of the loading picture.
            if (shown && !result.cancelled && !result.succeeded())
                shown->setImage(kit::Image::named("loading2.png"));
        });
    }
}

// MARK: Layout: places what the post bound

void AllContentCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!m_postListModel)
        return;
    const PostListModel& post = *m_postListModel;
    const double width = bounds().width();
    // Title height is cached per width, as wrapping depends on it. At a row width of 375 the text
    // is measured at 345, the same width its frame gets.
    if (width != m_measuredTitleWidth && m_titleLabel->attributedText()) {
        m_titleHeight = calculationTextHeight(*m_titleLabel->attributedText(), kit::Font::boldSystem(17), width - 30);
        m_measuredTitleWidth = width;
    }
    m_titleLabel->setFrame({15, 17, width - 30, m_titleHeight});

    // Text and theme link.
    m_themeButton->setFrame({10, m_titleLabel->bottom() + 10, m_measures.link, 15});
    double stripTop = 0;
    // The link was placed 10 below the title; with text it moves below that instead. For a title
    // 20 high, ending at 37, the text runs from 45 to 60 and the link starts at 70; without text
    // the link starts at 47.
    if (postHasText(post)) {
        m_contentLabel->setFrame({15, m_titleLabel->bottom() + 8, width - 30, 15});
        m_themeButton->setTop(m_contentLabel->bottom() + 10);
        stripTop = m_contentLabel->bottom() + postStripGap(post);
    } else {
        stripTop = m_titleLabel->bottom() + postStripGap(post);
    }
    const double p = postPictureSide(screenWidth());
    // The strip is p high whatever the number of pictures, so differences between posts come from
    // the gap helpers, which are given the post.
    m_pictureBgView->setFrame({15, stripTop, width - 30, p});
    // Pictures stand 15 apart: with p at 105 they start at 0, 120 and 240.
    for (std::size_t i = 0; i < m_pictureCount; ++i)
        m_pictures[i]->setFrame({static_cast<double>(i) * (p + 15), 0, p, p});
    placeFooter(m_pictureBgView->bottom() + postFooterGap(post));
}

// Author, time and counts, or the activity banner in place of author and time.
void AllContentCell::placeFooter(double footerTop)
{
    const double W = screenWidth();
    const kit::Size name = m_measures.name, time = m_measures.time;
    m_nickNameLabel->setFrame({15, footerTop, name.width, std::min(12.0, name.height)});
    m_timeLabel->setFrame({m_nickNameLabel->right() + 11, footerTop, time.width, std::min(12.0, time.height)});
    // The counts are placed from the right edge leftwards, each from the left side of the one
    // before, so the order matters. With W 375 and both counts 16 wide, the comment count starts
    // at 344, its icon at 324, the picture count at 295 and its icon at 275.
    m_commentNumLabel->setFrame({W - 15 - m_measures.comments, footerTop, m_measures.comments, 14});
    m_commentNumImgView->setFrame({m_commentNumLabel->left() - 5 - 15, footerTop, 15, 13});
    m_picNumLabel->setFrame({m_commentNumImgView->left() - 13 - m_measures.pictures, footerTop, m_measures.pictures, 14});
    m_picNumImgView->setFrame({m_picNumLabel->left() - 5 - 15, footerTop, 15, 13});

    m_topLine->setFrame({0, 0, W, 0.5});
    m_bottomLine->setFrame({0, bounds().height() - 0.5, W, 0.5});

    if (m_postListModel->actTag.empty())
        return;
    // Starting 3 higher centres the 20-point tag on the 14-point icon beside it: both have their
    // middle 7 below footerTop.
    m_actTitleBtn->setFrame({0, footerTop - 3, m_measures.tag, 20});
    m_actRenImageView->setFrame({m_actTitleBtn->right() + 10, footerTop, 14, 14});
    m_actPeopleLable->setFrame({m_actRenImageView->right() + 3, footerTop, m_measures.people, 15});
    m_actImageView->setTop(0);
}

void AllContentCell::pushThemeVC()
{
    // The link can be tapped while the cell has no post, or where no navigation controller is at
    // hand; both cases end quietly, since there is no theme to open or nowhere to open it.
    if (!m_postListModel)
        return;
    auto controller = viewController();
    auto* nav = controller ? controller->navigationController() : nullptr;
    if (!nav)
        return;
    openThemePage(*nav, m_postListModel->themeId, m_postListModel->themeStr);
}

} // namespace mirel
