#pragma once

#include "Kit/UI/Views/View.h"

#include <memory>
#include <string>

namespace kit {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };

// One row of a table. Its content goes into `contentView`; the cell paints its background, the
// highlight while a finger is on it or it is selected (unless the selection style is None),
// the separator along its bottom edge and an accessory at its right end. Cells are reused: a
// cell scrolled out of sight waits under its reuse identifier and is handed out again, after
// prepareForReuse, for another row.
class ImageView;
class Label;

class TableViewCell : public View {
public:
    static constexpr double accessoryWidth = 33;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;

    const char* className() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Interface-file cells get their identifier from the table they are registered with.
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // The default style's text and picture, made (inside the content view) when first asked
    // for: the picture at the left, the text after it, both centred vertically.
    const std::shared_ptr<Label>& textLabel();
    const std::shared_ptr<ImageView>& imageView();
    std::shared_ptr<View> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    std::shared_ptr<View> selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();

    // The table draws separators through these.
    void setSeparator(bool shown, double leftInset, const Color& color);

    void layoutSubviews() override;
    void draw(Canvas& canvas, const Rect& rect) override;
    // Paints within its bounds.
    std::optional<Rect> paintedArea(const Rect& bounds) const override;

private:
    void updateSelectedBackground();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    std::shared_ptr<View> m_accessoryView;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_separatorShown = false;
    double m_separatorInset = 15;
    Color m_separatorColor;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

} // namespace kit
