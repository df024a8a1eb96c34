#pragma once

#include "Kit/UI/Views/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class Button;
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// The window that asks a user to follow a thread's theme before replying: "温馨提示", the
// theme's icon and name, "关注并回复" and "暂不关注". A window of its own over the whole screen,
// built hidden; the owner shows it and hears its three actions.
class DuelPrivilegeWindow : public kit::Window {
public:
    static constexpr double level = 1005;
    static constexpr const char* defaultThemeName = "快开门，查水表";

    DuelPrivilegeWindow();
    const char* className() const override { return "DuelPrivilegeWindow"; }

    std::function<void()> onFollow;   // "关注并回复"
    std::function<void()> onDecline;  // "暂不关注"
    std::function<void()> onMaskTap;  // a tap beside the card

    // The theme's name and its cover's address (loaded through the picture loader, the icon
    // standing in meanwhile and when it cannot be had).
    void setTheme(const std::string& title, const std::string& coverAddress);

    const std::shared_ptr<kit::View>& mask() const { return m_mask; }
    const std::shared_ptr<kit::View>& card() const { return m_card; }
    const std::shared_ptr<kit::ImageView>& jinImageView() const { return m_jinImageView; }
    const std::shared_ptr<kit::Label>& waringLable() const { return m_waringLable; }
    const std::shared_ptr<kit::Button>& followButton() const { return m_followButton; }
    const std::shared_ptr<kit::Button>& noFollowButton() const { return m_noFollowButton; }

private:
    void build();

    std::shared_ptr<kit::View> m_mask;
    std::shared_ptr<kit::View> m_card;
    std::shared_ptr<kit::ImageView> m_jinImageView;
    std::shared_ptr<kit::Label> m_waringLable;
    std::shared_ptr<kit::Button> m_followButton;
    std::shared_ptr<kit::Button> m_noFollowButton;
};

} // namespace mirel
