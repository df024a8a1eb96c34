#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"

#include <memory>
#include <string>

namespace kit {
class Label;
}

namespace mirel {

// One word of the search history: the word in the 14-point system font, as wide as it measures
// plus 10 (at most the screen's width), centred in the cell's height.
class ShowWordCollectionViewCell : public kit::CollectionViewCell {
public:
    explicit ShowWordCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "ShowWordCollectionViewCell"; }

    void layoutSubviews() override;

    const std::string& contentStr() const { return m_contentStr; }
    void setContentStr(const std::string& word) { m_contentStr = word; }
    const std::shared_ptr<kit::Label>& contentLabel() const { return m_contentLabel; }

private:
    std::string m_contentStr;
    std::shared_ptr<kit::Label> m_contentLabel;
};

} // namespace mirel
