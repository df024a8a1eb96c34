#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/ThemeTopModel.h"

#include <memory>

namespace mirel {

// What the head row tells its list.
class ThemeTopCellDelegate {
public:
    virtual ~ThemeTopCellDelegate() = default;
    // The introduction or the rules were unfolded or folded: the row's height changes.
    virtual void refreshSectionViewFlexAction() = 0;
};

// The first row of a theme's post list: cover, title, member and picture counts, the follow
// button, and the introduction and rules, each folded to one line until tapped. The folding and
// the follow state live in the head model, so they survive reuse; every layout pass draws the
// row from the model. A follow or unfollow changes the model only once the server agrees, and
// the button ignores taps while its request runs.
class ThemeTopCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "themeTopCell";

    ThemeTopCell();
    const char* className() const override { return "ThemeTopCell"; }

    const std::shared_ptr<ThemeTopModel>& themeTopModel() const { return m_themeTopModel; }
    void setThemeTopModel(std::shared_ptr<ThemeTopModel> model);
    void setDelegate(std::weak_ptr<ThemeTopCellDelegate> delegate) { m_delegate = std::move(delegate); }

    void layoutSubviews() override;

    void tapIntroduceAction(kit::Control& button);
    void tapRuleAction(kit::Control& button);
    void followAction();
    bool isFollowRequestRunning() const { return m_followRunning; }

    const std::shared_ptr<kit::ImageView>& picImgView() const { return m_picImgView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::Label>& headCountNumLabel() const { return m_headCountNumLabel; }
    const std::shared_ptr<kit::Label>& picNumLabel() const { return m_picNumLabel; }
    const std::shared_ptr<kit::Button>& followButton() const { return m_followButton; }
    const std::shared_ptr<kit::Label>& themeIntroduceDescLabel() const { return m_themeIntroduceDescLabel; }
    const std::shared_ptr<kit::Label>& themeRuleDescLabel() const { return m_themeRuleDescLabel; }
    const std::shared_ptr<kit::Button>& themeIntroduceButton() const { return m_themeIntroduceButton; }
    const std::shared_ptr<kit::Button>& themeRuleButton() const { return m_themeRuleButton; }
    const std::shared_ptr<kit::View>& lineTwoImgView() const { return m_LineTwoImgView; }

private:
    void initSubviews();
    void styleFollowButton(bool followed);
    void followEnded(std::shared_ptr<ThemeTopModel> model, bool follow, bool success);

    std::shared_ptr<kit::ImageView> m_picImgView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::ImageView> m_headCountImgView;
    std::shared_ptr<kit::ImageView> m_picNumImgView;
    std::shared_ptr<kit::Label> m_headCountNumLabel;
    std::shared_ptr<kit::Label> m_picNumLabel;
    std::shared_ptr<kit::Button> m_followButton;
    std::shared_ptr<kit::View> m_LineOneImgView;
    std::shared_ptr<kit::View> m_LineTwoImgView;
    std::shared_ptr<kit::Label> m_themeIntroduceLabel;
    std::shared_ptr<kit::Label> m_themeIntroduceDescLabel;
    std::shared_ptr<kit::Label> m_themeRuleLabel;
    std::shared_ptr<kit::Label> m_themeRuleDescLabel;
    std::shared_ptr<kit::View> m_topLineImgView;
    std::shared_ptr<kit::View> m_bottomLineImgView;
    std::shared_ptr<kit::ImageView> m_themeIntroduceArrow;
    std::shared_ptr<kit::ImageView> m_themeRuleArrow;
    std::shared_ptr<kit::Button> m_themeIntroduceButton;
    std::shared_ptr<kit::Button> m_themeRuleButton;
    std::shared_ptr<ThemeTopModel> m_themeTopModel;
    std::weak_ptr<ThemeTopCellDelegate> m_delegate;
    bool m_followRunning = false;
    std::string m_coverAddress;
};

} // namespace mirel
