/*
 * Shows one board as a row and reports a tap anywhere on it. The constructor builds the views
 * once, setSelectBbsModel stores the data and asks for layout, and layoutSubviews fills and places
 * the views by sectionIndex. A tap sends the stored theme id to the delegate, which can answer
 * through setCheckMarkShown to move the mark without a new model.
 */
#include "Main/Post/SelectPlaceTableViewCell.h"

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {
constexpr double kBoardPictureX = 25;
constexpr double kBoardPictureSide = 42;
} // namespace

SelectPlaceTableViewCell::SelectPlaceTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
    // The row has no final size yet, so label widths come from the screen. Both labels start at 25
    // + 42 + 10 = 77; the title then ends at W - 128 and the subtitle at W - 98, clear of the
    // 68-point check mark area.
    const double W = screenWidth();
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    contentView()->setBackgroundColor(kit::Color::white());

    m_bbsHeadImgView = std::make_shared<kit::ImageView>(kit::Rect {kBoardPictureX, 5, kBoardPictureSide, kBoardPictureSide});
    m_bbsHeadImgView->setCornerRadius(2);
    m_bbsHeadImgView->setBorderWidth(0.5);
    m_bbsHeadImgView->setBorderColor(hexColor(0xCECECE));
    m_bbsHeadImgView->setClipsToBounds(true);
    m_bbsHeadImgView->setDecodesForItsSize(true);
    contentView()->addSubview(m_bbsHeadImgView);

    m_conmentLabel = std::make_shared<kit::Label>(kit::Rect {kBoardPictureX + kBoardPictureSide + 10, 0, W - 205, 42});
    m_conmentLabel->setFont(kit::Font::system(15.5));
    m_conmentLabel->setTextColor(hexColor(0x323232));
    contentView()->addSubview(m_conmentLabel);

    m_commentLabel1 = std::make_shared<kit::Label>(kit::Rect {kBoardPictureX + kBoardPictureSide + 10, 22, W - 175, 42});
    m_commentLabel1->setFont(kit::Font::system(12.5));
    m_commentLabel1->setTextColor(hexColor(0xBEBEBE));
    // The subtitle starts hidden; the layout pass shows it on the square's row.
    m_commentLabel1->setHidden(true);
    contentView()->addSubview(m_commentLabel1);

    m_bbsSelectButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 68, 40});
    m_bbsSelectButton->setImage(kit::Image::named("gouxuan.png"));
    m_bbsSelectButton->setUserInteractionEnabled(false); // the whole row is the target
    m_bbsSelectButton->setHidden(true);
    contentView()->addSubview(m_bbsSelectButton);

    contentView()->setUserInteractionEnabled(true);
    contentView()->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { bbsSelectButtonClick(); }));
}

void SelectPlaceTableViewCell::setSelectBbsModel(SelectPlaceModel model)
{
    m_model = std::move(model);
    setNeedsLayout();
}

void SelectPlaceTableViewCell::bbsSelectButtonClick()
{
    // The cell passes itself along so that the list can tell the tapped row from the other visible
    // ones.
    if (auto list = selectPlaceTableViewCellDelegate.lock())
        list->bbsSelectButtonClickWithThemeId(m_model.themeId, *this);
}

void SelectPlaceTableViewCell::setCheckMarkShown(bool shown)
{
    // The model is updated along with the button because layoutSubviews sets the button from
    // m_model.select; otherwise the next layout pass would bring back the old mark.
    m_model.select = shown;
    m_bbsSelectButton->setHidden(!shown);
}

void SelectPlaceTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double rowHeight = bounds().height();
    double pictureY = 5;
    double titleY = 0;
    if (sectionIndex == 0) {
        pictureY = 10;
        // A reused row may still be loading a theme's cover. Cancelling first keeps a late result
        // from replacing the square's icon, and clearing m_coverAddress records that no cover is
        // loading or shown.
        m_bbsHeadImgView->cancelImageLoad();
        m_bbsHeadImgView->setImage(kit::Image::named("dazahui_icon.png"));
        m_coverAddress.clear();
        m_commentLabel1->setText(squareSubtitle);
        m_commentLabel1->setHidden(false);
    } else {
        // Covers come as paths on the picture host, as in the theme lists.
        showAvatar(*m_bbsHeadImgView, m_coverAddress, m_model.bbsImageUrl);
        // Centres the 42-point title in the row: at a height of 52 it starts at 5, level with the
        // picture. On the square's row it stays at 0 to leave room for the subtitle at 22.
        titleY = (rowHeight - 42) / 2;
        m_commentLabel1->setHidden(true);
    }
    m_bbsHeadImgView->setTop(pictureY);
    m_conmentLabel->setTop(titleY);
    m_conmentLabel->setText(m_model.titleStr);
    const double cellWidth = bounds().width();
    // The mark is placed from the row's real width, known only now, and shares the picture's top.
    m_bbsSelectButton->setFrame({cellWidth - 68, pictureY, 68, 40});
    m_bbsSelectButton->setHidden(!m_model.select);
}

} // namespace mirel
