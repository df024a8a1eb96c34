/*
 * Builds a table row from a content view, optional background and accessory views, and marks
 * painted directly on the cell. The setters record a value and then ask for layout, display or
 * both. layoutSubviews and draw later read those same members, so the space reserved for an
 * accessory or separator matches what is painted. An accessory view takes precedence over the
 * accessory type in both passes. Selection and highlight share one look, shown through the
 * selected background view if there is one, else as a painted fill.
 */
#include "Kit/UI/Lists/TableViewCell.h"

#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Path.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"

namespace kit {

namespace {
const Color kHighlight = Color::rgb255(217, 217, 217);
const Color kAccessory = Color::rgb255(199, 199, 204);
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect {0, 0, 320, 44})
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::white());
    // Created up front because the lazy label and image view are added to it and the selected
    // background is inserted below it.
    m_contentView = std::make_shared<View>(bounds());
    addSubview(m_contentView);
}

TableViewCell::~TableViewCell() = default;

// Merely calling this creates the label and adds it to the row, so later layouts place it even if
// its text is never set.
const std::shared_ptr<Label>& TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>();
        m_textLabel->setFont(Font::system(17));
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    // Index 0 keeps this view behind the content and the selected background, whichever was set
    // first.
    replaceSlotSubview(m_backgroundView, std::move(view), [this](const std::shared_ptr<View>& v) { insertSubview(v, 0); });
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    replaceSlotSubview(m_selectedBackgroundView, std::move(view), [this](const std::shared_ptr<View>& v) { insertSubviewBelow(v, m_contentView.get()); });
    // A view installed while the row is neither selected nor highlighted must be hidden at once.
    updateSelectedBackground();
    setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    m_selectionStyle = style;
    updateSelectedBackground();
    setNeedsDisplay();
}

void TableViewCell::updateSelectedBackground()
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!(m_selected || m_highlighted) || m_selectionStyle == TableViewCellSelectionStyle::None);
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    replaceSlotSubview(m_accessoryView, std::move(view), [this](const std::shared_ptr<View>& v) { addSubview(v); });
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateSelectedBackground();
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    updateSelectedBackground();
    setNeedsDisplay();
}

void TableViewCell::prepareForReuse()
{
    // Going through the setters also hides the selected background and requests a repaint. Text,
    // image, accessory and separator stay as they were, so whoever reuses the cell must reset
    // them.
    setHighlighted(false, false);
    setSelected(false, false);
}

void TableViewCell::setSeparator(bool shown, double leftInset, const Color& color)
{
    if (shown == m_separatorShown && leftInset == m_separatorInset && color == m_separatorColor)
        return;
    m_separatorShown = shown;
    m_separatorInset = leftInset;
    m_separatorColor = color;
    // Showing or hiding the separator changes the content height, so a repaint alone would not be
    // enough.
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    double hairline = 1.0 / Screen::main().scale();
    double contentHeight = m_separatorShown ? std::max(0.0, b.height() - hairline) : b.height();
    double accessory = 0;
    if (m_accessoryView) {
        Rect f = m_accessoryView->frame();
        // The view keeps its own size, with 15 points to its right. In a 320-point row, a 20-point
        // view starts at 285 and the content view becomes 285 wide.
        accessory = f.width() + 15;
        m_accessoryView->setFrame({b.width() - 15 - f.width(), (contentHeight - f.height()) / 2, f.width(), f.height()});
    } else if (m_accessoryType != TableViewCellAccessoryType::None) {
        accessory = accessoryWidth;
    }
    m_contentView->setFrame({0, 0, std::max(0.0, b.width() - accessory), contentHeight});
    double x = 15;
    if (m_imageView && m_imageView->image()) {
        Size s = m_imageView->image()->size();
        m_imageView->setFrame({x, (contentHeight - s.height) / 2, s.width, s.height});
        // The label starts after the image and another margin: a 29-point image gives x = 15 + 29
        // + 15 = 59. Without an image x stays 15.
        x += s.width + 15;
    } else if (m_imageView) {
        m_imageView->setFrame({x, 0, 0, 0});
    }
    if (m_textLabel)
        m_textLabel->setFrame({x, 0, std::max(0.0, m_contentView->bounds().width() - x - 15), contentHeight});
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
}

void TableViewCell::draw(Canvas& canvas, const Rect& rect)
{
    Rect b = bounds();
    // A selected background view replaces the painted fill, so the two never show together.
    bool lit = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None && !m_selectedBackgroundView;
    if (lit)
        canvas.fillRect(b, kHighlight);
    if (!m_accessoryView && m_accessoryType != TableViewCellAccessoryType::None) {
        double cx = b.maxX() - 15 - 4, cy = b.height() / 2;
        Path p;
        if (m_accessoryType == TableViewCellAccessoryType::DisclosureIndicator) {
            p.moveTo({cx - 4, cy - 7});
            p.lineTo({cx + 3, cy});
            p.lineTo({cx - 4, cy + 7});
            canvas.strokePath(p, kAccessory, 2, LineCap::Round, LineJoin::Round);
        } else {
            p.moveTo({cx - 9, cy});
            p.lineTo({cx - 4, cy + 5});
            p.lineTo({cx + 4, cy - 6});
            canvas.strokePath(p, Color::rgb255(0, 122, 255), 2, LineCap::Round, LineJoin::Round);
        }
    }
    // Painted after the highlight fill, which covers the whole bounds and would otherwise hide the
    // line.
    if (m_separatorShown) {
        double hairline = 1.0 / Screen::main().scale();
        canvas.fillRect({m_separatorInset, b.height() - hairline, b.width() - m_separatorInset, hairline}, m_separatorColor);
    }
}

std::optional<Rect> TableViewCell::paintedArea(const Rect& bounds) const
{ return bounds.united(this->bounds()); }

} // namespace kit
