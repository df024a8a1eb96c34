#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/UI/Lists/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// One row of the post-kind chooser: the kind's icon at the left, its picture at the right, the
// title and slogan on two lines between them, and a line along the bottom. The chooser fills
// the pictures and the text; the row keeps the places it was built with.
class SelectTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "selectTableViewCellId";
    static constexpr double titleFontSize = 19;
    static constexpr double sloganFontSize = 12.5;
    // The smallest the slogan is drawn at to fit a narrow row (a 320-point screen).
    static constexpr double smallestSloganFontSize = 9;

    SelectTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    const char* className() const override { return "SelectTableViewCell"; }

    // The row's size in the chooser: 313w wide, 245h / 3 high.
    static double rowWidth();
    static double rowHeight();

    // The kind's title on the first line and its slogan on the second, each whole: a slogan too
    // wide for the space between the icon and the picture at its size is drawn smaller, down to
    // smallestSloganFontSize, rather than wrapped onto a line the row cannot show.
    void setKindText(const std::string& title, const kit::Color& titleColour, const std::string& slogan);

    const std::shared_ptr<kit::View>& bottomLineView() const { return m_bottomLineView; }
    const std::shared_ptr<kit::ImageView>& sendThemeImageView() const { return m_sendThemeImageView; }
    const std::shared_ptr<kit::Label>& sendThemeLabel() const { return m_sendThemeLabel; }
    const std::shared_ptr<kit::ImageView>& themeHeadImage() const { return m_themeHeadImage; }

private:
    std::shared_ptr<kit::View> m_bottomLineView;
    std::shared_ptr<kit::ImageView> m_sendThemeImageView;
    std::shared_ptr<kit::Label> m_sendThemeLabel;
    std::shared_ptr<kit::ImageView> m_themeHeadImage;
};

} // namespace mirel
