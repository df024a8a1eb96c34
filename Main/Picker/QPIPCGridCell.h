#pragma once

#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Picker/QPIPCGridItem.h"

#include <memory>
#include <vector>

namespace mirel {

class QPImagePickerController;

// One row of the picture grid: its tiles side by side, gap by gap.
class QPIPCGridCell : public kit::TableViewCell {
public:
    QPIPCGridCell(std::weak_ptr<QPImagePickerController> picker, std::vector<QPIPCGridItemPtr> items, std::string reuseIdentifier);
    const char* className() const override { return "QPIPCGridCell"; }

    const std::vector<QPIPCGridItemPtr>& items() const { return m_items; }
    // A tile that sits in another row leaves it first.
    void setItems(std::vector<QPIPCGridItemPtr> items);

    void layoutSubviews() override;

private:
    std::weak_ptr<QPImagePickerController> m_picker;
    std::vector<QPIPCGridItemPtr> m_items;
};

} // namespace mirel
