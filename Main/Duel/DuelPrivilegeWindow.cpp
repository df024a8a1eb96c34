/*
 * Builds a dimmed full-screen prompt in code and keeps handles to the parts that change or are
 * tapped. The constructor makes the window see-through, calls build to lay out the mask and then
 * the card from top to bottom, and leaves the window hidden. Taps on the mask and the two buttons
 * go to their callbacks, which may be left unset. setTheme fills the theme row afterwards and can
 * be called again for another theme.
 */
#include "Main/Duel/DuelPrivilegeWindow.h"

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"

namespace mirel {

namespace {
const kit::Color kPrivilegeGreen = kit::Color::hex(0x41BE73);
} // namespace

DuelPrivilegeWindow::DuelPrivilegeWindow()
    : kit::Window(kit::Screen::main().bounds())
{
    // The window itself paints nothing; the dimming comes from the half-black mask that build
    // adds, so the screen beneath shows through.
    setOpaque(false);
    setWindowLevel(level);
    setBackgroundColor(kit::Color::clear());
    build();
    setHidden(true);
}

void DuelPrivilegeWindow::build()
{
    const double W = screenWidth(), H = screenHeight();
    m_mask = std::make_shared<kit::View>(bounds());
    m_mask->setBackgroundColor(kit::Color::black().withAlpha(0.5));
    m_mask->setUserInteractionEnabled(true);
    // The callback is read at the time of the tap, so the owner can assign or replace it after
    // construction.
    m_mask->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) {
        if (onMaskTap)
            onMaskTap();
    }));
    addSubview(m_mask);

    // Widths scale from a design 325 wide: on such a screen the card is 297 wide, which leaves 14
    // on each side.
    const double cardWidth = 297 * W / 325;
    m_card = std::make_shared<kit::View>(kit::Rect {(W - cardWidth) / 2, (H - 285 * H / 667) / 2, cardWidth, 285});
    m_card->setBackgroundColor(kit::Color::white());
    m_card->setCornerRadius(3);
    addSubview(m_card);

    auto title = std::make_shared<kit::Label>(kit::Rect {0, 0, cardWidth, 60});
    title->setText("温馨提示");
    title->setTextAlignment(kit::TextAlignment::Center);
    title->setTextColor(kit::Color::hex(0x30AF00));
    title->setFont(kit::Font::boldSystem(18));
    m_card->addSubview(title);

    auto picture = std::make_shared<kit::ImageView>(kit::Image::named("weixintishi_pic.png"));
    // Without the picture the size falls to zero, and the green line and all that follows it move
    // up instead of a null image being read.
    kit::Size art = picture->image() ? picture->image()->size() : kit::Size {0, 0};
    picture->setFrame({30, 10, art.width * H / 667, art.height * H / 667});
    m_card->addSubview(picture);

    auto line = std::make_shared<kit::View>(kit::Rect {0, picture->bottom(), cardWidth, 2});
    line->setBackgroundColor(kPrivilegeGreen);
    m_card->addSubview(line);

    auto message = std::make_shared<kit::Label>(kit::Rect {30, line->bottom() + 23, cardWidth - 60, 45});
    message->setText("你还没有关注该问题，关注后才可以回复");
    message->setTextAlignment(kit::TextAlignment::Center);
    message->setTextColor(kit::Color::hex(0x515151));
    message->setNumberOfLines(2);
    message->setFont(kit::Font::system(17));
    // Both lines of the sentence show; the card grows with the message and stays centred.
    message->fitHeightToLines();
    // The label starts 45 high; if the fit makes it 61, the card grows by 16 and its top moves up
    // by 8. The row and the buttons are placed from the message's bottom, so the fit has to come
    // before them.
    const double grown = message->height() - 45;
    m_card->setFrame({m_card->left(), m_card->top() - grown / 2, cardWidth, m_card->height() + grown});
    m_card->addSubview(message);

    const double rowWidth = 225 * W / 325, rowHeight = 60 * H / 667;
    auto row = std::make_shared<kit::View>(kit::Rect {(cardWidth - rowWidth) / 2, message->bottom() + 16, rowWidth, rowHeight});
    row->setBackgroundColor(kit::Color::hex(0xF1F1F1));
    row->setCornerRadius(3);
    row->setBorderColor(kit::Color::hex(0xE2E2E2));
    row->setBorderWidth(1);
    m_card->addSubview(row);

    m_jinImageView = std::make_shared<kit::ImageView>(kit::Image::named("jinyan_icon.png"));
    // setTheme swaps the picture without touching the frame, so a cover is shown in the size taken
    // from the icon here.
    kit::Rect icon = m_jinImageView->frame();
    m_jinImageView->setFrame({10, (rowHeight - icon.height()) / 2, icon.width(), icon.height()});
    row->addSubview(m_jinImageView);
    m_waringLable = std::make_shared<kit::Label>(kit::Rect {m_jinImageView->right() + 10, (rowHeight - 20) / 2, 130, 20});
    m_waringLable->setText(defaultThemeName);
    row->addSubview(m_waringLable);

    const double buttonWidth = 118 * W / 325, buttonHeight = 45.5 * H / 667;
    // The two buttons stand 10 to either side of the card's middle, which leaves a gap of 20
    // between them.
    m_followButton = std::make_shared<kit::Button>(
        kit::Rect {cardWidth / 2 - 10 - buttonWidth, row->bottom() + 19, buttonWidth, buttonHeight});
    m_followButton->setBackgroundColor(kPrivilegeGreen);
    m_followButton->setCornerRadius(3);
    m_followButton->setTitle(std::string("关注并回复"));
    m_followButton->setTitleColor(kit::Color::white());
    m_followButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) {
        if (onFollow)
            onFollow();
    });
    m_card->addSubview(m_followButton);
    m_noFollowButton = std::make_shared<kit::Button>(kit::Rect {cardWidth / 2 + 10, row->bottom() + 19, buttonWidth, buttonHeight});
    m_noFollowButton->setBackgroundColor(kit::Color::white());
    m_noFollowButton->setCornerRadius(3);
    m_noFollowButton->setBorderColor(kPrivilegeGreen);
    m_noFollowButton->setBorderWidth(1);
    m_noFollowButton->setTitle(std::string("暂不关注"));
    m_noFollowButton->setTitleColor(kPrivilegeGreen);
    m_noFollowButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) {
        if (onDecline)
            onDecline();
    });
    m_card->addSubview(m_noFollowButton);
}

void DuelPrivilegeWindow::setTheme(const std::string& title, const std::string& coverAddress)
{
    m_waringLable->setText(title);
    const std::string address = pictureAddress(coverAddress);
    // A load for an earlier theme may still be running; once cancelled, it does not put its cover
    // over the default icon later.
    if (address.empty()) {
        m_jinImageView->cancelImageLoad();
        m_jinImageView->setImage(kit::Image::named("jinyan_icon.png"));
        return;
    }
    m_jinImageView->setImageWithUrl(address, kit::Image::named("jinyan_icon.png"));
}

} // namespace mirel
