/*
 * Lays out attributed text with Pango, draws it with Cairo, and maps between points and UTF-16
 * positions in the text. Construction does the layout work: the text is cut into blocks, each a
 * Pango layout with its own vertical position, and the size and line count are summed as blocks
 * are made. Drawing, caret placement and hit testing then read those blocks. Offsets inside a
 * block are UTF-8 bytes from the block's start, so a conversion is needed wherever a caller's
 * index comes in or goes out.
 */
#include "Kit/Graphics/TextLayout.h"

#include "Kit/Core/Text.h"
#include "Kit/Graphics/CairoSupport.h"
#include "Kit/Graphics/FontLibrary.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kit {

namespace {

constexpr double kScale = PANGO_SCALE;

// Pango measures in whole units of 1/1024, so 12.5 becomes 12800; rounding rather than truncating
// keeps negative offsets symmetric.
int toPango(double points) { return static_cast<int>(std::lround(points * kScale)); }

guint16 to16(double component) { return static_cast<guint16>(std::clamp(component, 0.0, 1.0) * 65535.0 + 0.5); }

// Attachments travel through Pango as shape attributes whose data is a heap copy of the
// attachment's shared pointer.
gpointer copyAttachment(gconstpointer data)
{
    // Pango calls this when it duplicates an attribute. Each copy gets its own holder, so the
    // attachment lives until the last copy is destroyed.
    return new std::shared_ptr<TextAttachment>(*static_cast<const std::shared_ptr<TextAttachment>*>(data));
}

void destroyAttachment(gpointer data) { delete static_cast<std::shared_ptr<TextAttachment>*>(data); }

// Pango calls this with the current point on the baseline at the shape's left edge. The logical
// rectangle is relative to that point, with negative y above the baseline.
void renderAttachment(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer)
{
    double x, y;
    cairo_get_current_point(cr, &x, &y);
    Rect rect {x + attr->logical_rect.x / kScale, y + attr->logical_rect.y / kScale, attr->logical_rect.width / kScale,
        attr->logical_rect.height / kScale};
    // Here Pango wants the outline added to the current path, so nothing may be painted.
    if (doPath) {
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        return;
    }
    auto* holder = static_cast<std::shared_ptr<TextAttachment>*>(attr->data);
    if (holder && *holder && (*holder)->image)
        cairo_support::paintImage(cr, *(*holder)->image, rect);
}

PangoContext* sharedContext()
{
    // The shape renderer belongs to the context, not to a layout, so it is installed once, before
    // the first layout is created from it.
    static PangoContext* context = [] {
        PangoContext* ctx = FontLibrary::shared().context();
        pango_cairo_context_set_shape_renderer(ctx, renderAttachment, nullptr, nullptr);
        return ctx;
    }();
    return context;
}

// The range is in bytes relative to the layout's own text, end exclusive. The list takes ownership
// of the attribute, so callers must not free it.
void insert(PangoAttrList* list, PangoAttribute* attr, std::size_t start, std::size_t end)
{
    attr->start_index = static_cast<guint>(start);
    attr->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attr);
}

// Returns the first style set on a run overlapping the range, or null. An empty range counts as
// one byte long, so a blank paragraph finds the run that covers its newline. The pointer refers
// into the text's runs and must not outlive them.
const ParagraphStyle* paragraphStyleOf(const AttributedString& text, std::size_t begin, std::size_t end)
{
    for (auto& run : text.runs())
        if (run.end > begin && run.begin < std::max(end, begin + 1) && run.attributes.paragraphStyle)
            return &*run.attributes.paragraphStyle;
    return nullptr;
}

// Takes the first font at or after the position, even from a run that starts later, and falls back
// to the 12 point system font.
Font fontOf(const AttributedString& text, std::size_t begin)
{
    for (auto& run : text.runs())
        if (run.end > begin && run.attributes.font)
            return *run.attributes.font;
    return Font::system(12);
}

} // namespace

TextLayout::TextLayout(const AttributedString& text, const Options& options)
    : m_text(text)
    , m_options(options)
{
    build();
}

TextLayout::TextLayout(const AttributedString& text)
    : TextLayout(text, Options {})
{
}

TextLayout::TextLayout(const std::string& text, const Font& font, const Color& color, const Options& options)
    : m_options(options)
{
    TextAttributes a;
    a.font = font;
    a.foregroundColor = color;
    m_text = AttributedString(text, a);
    if (m_text.empty()) {
        // Keep the font so an empty field still knows its line height.
        m_text = AttributedString();
        m_emptyFont = font;
    }
    build();
}

TextLayout::TextLayout(const std::string& text, const Font& font, const Color& color)
    : TextLayout(text, font, color, Options {})
{
}

TextLayout::~TextLayout()
{
    for (auto& b : m_blocks)
        g_object_unref(b.layout);
}

// Fills the blocks, line count and size; meant to run once, from a constructor, after the text and
// options are set.
void TextLayout::build()
{
    const std::string& s = m_text.string();
    const ParagraphStyle* style = paragraphStyleOf(m_text, 0, s.size());
    double paragraphSpacing = style ? style->paragraphSpacing : 0;

    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // Pango has no spacing that applies between paragraphs alone, so with such spacing each
    // paragraph becomes its own layout. Newlines belong to no range: "a\n\nb" gives 0-1, 2-2 and
    // 3-4. Otherwise one layout holds everything and Pango breaks at the newlines itself.
    if (paragraphSpacing > 0) {
        std::size_t start = 0;
        for (;;) {
            std::size_t nl = s.find('\n', start);
            if (nl == std::string::npos) {
                ranges.emplace_back(start, s.size());
                break;
            }
            ranges.emplace_back(start, nl);
            start = nl + 1;
        }
    } else {
        ranges.emplace_back(0, s.size());
    }

    // The line budget is shared by all blocks. A maximum of zero or less means no limit, and then
    // this count is ignored.
    int remaining = m_options.maximumLines;
    double y = 0, width = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (m_options.maximumLines > 0 && remaining <= 0)
            break;
        if (i > 0)
            y += paragraphSpacing;
        Block block = makeBlock(ranges[i].first, ranges[i].second, m_options.maximumLines > 0 ? remaining : 0, i + 1 == ranges.size());
        block.y = y;

        int lines = 0;
        double bottom = 0;
        PangoLayoutIter* iter = pango_layout_get_iter(block.layout);
        do {
            // Stops before measuring a line over the budget, so the bottom stays that of the last
            // line shown.
            if (m_options.maximumLines > 0 && lines >= remaining)
                break;
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            width = std::max(width, logical.width / kScale);
            bottom = (logical.y + logical.height) / kScale;
            ++lines;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);

        if (lines < pango_layout_get_line_count(block.layout))
            block.visibleHeight = bottom;
        y += bottom;
        m_lineCount += lines;
        remaining -= lines;
        m_blocks.push_back(std::move(block));
    }
    // Empty text reports no size, yet its block is kept so that the caret still gets a position
    // and height.
    m_size = s.empty() ? Size {} : Size {width, y};
}

TextLayout::Block TextLayout::makeBlock(std::size_t begin, std::size_t end, int lineLimit, bool)
{
    Block block;
    block.byteBegin = begin;
    block.layout = pango_layout_new(sharedContext());
    const std::string& s = m_text.string();
    pango_layout_set_text(block.layout, s.data() + begin, static_cast<int>(end - begin));

    // The layout's base font gives a line without characters its height; the runs below override
    // it where there is text.
    Font base = m_emptyFont ? *m_emptyFont : fontOf(m_text, begin);
    pango_layout_set_font_description(block.layout, FontLibrary::shared().description(base.pointSize(), base.isBold()));

    PangoAttrList* list = pango_attr_list_new();
    unsigned strokeIndex = 0;
    for (auto& run : m_text.runs()) {
        if (run.end <= begin || run.begin >= end)
            continue;
        // Clips the run to the block and makes it block-relative: run 3-10 in block 5-8 becomes
        // 0-3.
        std::size_t a = std::max(run.begin, begin) - begin, b = std::min(run.end, end) - begin;
        const TextAttributes& at = run.attributes;
        Font font = at.font.value_or(Font::system(12));
        insert(list, pango_attr_font_desc_new(FontLibrary::shared().description(font.pointSize(), font.isBold())), a, b);
        Color fg = at.foregroundColor.value_or(Color::black());
        bool hollow = at.strokeWidth && *at.strokeWidth > 0;
        insert(list, pango_attr_foreground_new(to16(fg.r), to16(fg.g), to16(fg.b)), a, b);
        // Hollow letters are outlined only: their fill is made invisible.
        insert(list, pango_attr_foreground_alpha_new(hollow ? 1 : std::max<guint16>(1, to16(fg.a))), a, b);
        if (at.backgroundColor && !at.backgroundColor->isClear()) {
            const Color& bg = *at.backgroundColor;
            insert(list, pango_attr_background_new(to16(bg.r), to16(bg.g), to16(bg.b)), a, b);
            insert(list, pango_attr_background_alpha_new(std::max<guint16>(1, to16(bg.a))), a, b);
        }
        if (at.kern)
            insert(list, pango_attr_letter_spacing_new(toPango(*at.kern)), a, b);
        if (at.baselineOffset)
            insert(list, pango_attr_rise_new(toPango(*at.baselineOffset)), a, b);
        if (at.attachment) {
            const TextAttachment& att = *at.attachment;
            Size sz = att.bounds.size;
            if ((sz.width <= 0 || sz.height <= 0) && att.image)
                sz = att.image->size();
            // The bounds measure upwards from the baseline but Pango measures downwards, so the
            // top is negated: y -3 and height 16 put the top 13 points above the baseline and the
            // bottom 3 below.
            PangoRectangle rect {0, toPango(-(att.bounds.y() + sz.height)), toPango(sz.width), toPango(sz.height)};
            auto* holder = new std::shared_ptr<TextAttachment>(at.attachment);
            PangoAttribute* shape = pango_attr_shape_new_with_data(&rect, &rect, holder, copyAttachment, destroyAttachment);
            // The attribute owns the holder from here on and frees it with destroyAttachment.
            insert(list, shape, a, b);
        }
        // The width is a percentage of the font size: 3 at 20 points gives a 0.6 point line. A
        // positive value leaves letters hollow, a negative one keeps the fill and adds the
        // outline.
        if (at.strokeWidth && *at.strokeWidth != 0) {
            Color sc = at.strokeColor.value_or(fg);
            block.strokes.push_back({a, b, sc, std::fabs(*at.strokeWidth) / 100.0 * font.pointSize()});
            // A distinct marker keeps Pango from merging this run with a neighbour of another outline.
            ++strokeIndex;
            insert(list, pango_attr_underline_color_new(static_cast<guint16>(strokeIndex), 0, 0), a, b);
        }
    }
    pango_layout_set_attributes(block.layout, list);
    pango_attr_list_unref(list);

    const ParagraphStyle* style = paragraphStyleOf(m_text, begin, end);
    // An alignment in the options wins over the paragraph style.
    TextAlignment alignment = m_options.alignment.value_or(style ? style->alignment : TextAlignment::Natural);
    switch (alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(block.layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(block.layout, PANGO_ALIGN_RIGHT); break;
    case TextAlignment::Justified: pango_layout_set_justify(block.layout, TRUE); break;
    default: pango_layout_set_alignment(block.layout, PANGO_ALIGN_LEFT); break;
    }
    if (style && style->lineSpacing > 0)
        pango_layout_set_spacing(block.layout, toPango(style->lineSpacing));

    // A negative width means no wrapping. Otherwise words are kept whole unless one is wider than
    // the line, or CharWrap asks for breaks anywhere.
    if (m_options.width >= 0) {
        pango_layout_set_width(block.layout, toPango(m_options.width));
        pango_layout_set_wrap(block.layout, m_options.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (lineLimit > 0) {
            PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
            switch (m_options.lineBreakMode) {
            case LineBreakMode::TruncateHead: mode = PANGO_ELLIPSIZE_START; break;
            case LineBreakMode::TruncateMiddle: mode = PANGO_ELLIPSIZE_MIDDLE; break;
            case LineBreakMode::TruncateTail: mode = PANGO_ELLIPSIZE_END; break;
            default: break;
            }
            if (mode != PANGO_ELLIPSIZE_NONE) {
                pango_layout_set_ellipsize(block.layout, mode);
                // A negative height tells Pango a number of lines per paragraph, not per layout,
                // so build() still counts lines when the block contains newlines.
                pango_layout_set_height(block.layout, -lineLimit);
            }
        }
    }
    return block;
}

double TextLayout::firstBaseline() const
{
    if (m_blocks.empty())
        return 0;
    // The first block sits at y 0, so its own baseline needs no offset.
    return pango_layout_get_baseline(m_blocks.front().layout) / kScale;
}

void TextLayout::draw(cairo_t* cr, Point origin) const
{
    for (auto& block : m_blocks) {
        cairo_save(cr);
        if (block.visibleHeight >= 0) {
            double big = 1e6;
            // The clip is far wider than any text so that it cuts only vertically and leaves
            // overhang at the sides alone.
            cairo_rectangle(cr, origin.x - big, origin.y + block.y, 2 * big, block.visibleHeight);
            cairo_clip(cr);
        }
        cairo_move_to(cr, origin.x, origin.y + block.y);
        pango_cairo_show_layout(cr, block.layout);

        if (!block.strokes.empty()) {
            PangoLayoutIter* iter = pango_layout_get_iter(block.layout);
            do {
                PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
                // Pango marks the end of each line with a null run; continue still goes through
                // the loop condition, which advances the iterator.
                if (!run)
                    continue;
                std::size_t offset = static_cast<std::size_t>(run->item->offset);
                for (auto& stroke : block.strokes) {
                    // A run is matched by its first byte, which relies on Pango not merging runs
                    // with different outlines.
                    if (offset < stroke.begin || offset >= stroke.end)
                        continue;
                    PangoRectangle logical;
                    pango_layout_iter_get_run_extents(iter, nullptr, &logical);
                    double baseline = pango_layout_iter_get_baseline(iter) / kScale;
                    cairo_new_path(cr);
                    // The glyph path starts at the current point, which must be on the baseline,
                    // unlike the layout above, which is placed by its top left corner.
                    cairo_move_to(cr, origin.x + logical.x / kScale, origin.y + block.y + baseline);
                    pango_cairo_glyph_string_path(cr, run->item->analysis.font, run->glyphs);
                    cairo_support::setSource(cr, stroke.color);
                    cairo_set_line_width(cr, stroke.width);
                    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                    cairo_stroke(cr);
                    break;
                }
            } while (pango_layout_iter_next_run(iter));
            pango_layout_iter_free(iter);
        }
        cairo_restore(cr);
    }
}

// The result is relative to the layout's origin and has zero width; the caller chooses the caret's
// thickness.
Rect TextLayout::caretRect(std::size_t utf16Index) const
{
    if (m_blocks.empty())
        return {};
    std::size_t byte = AttributedString::byteOffset(m_text.string(), utf16Index);
    const Block* target = &m_blocks.front();
    // Blocks are in text order, so the last one starting at or before the byte wins. In "ab\ncd"
    // split in two, index 2 is the end of the first block and index 3 the start of the second.
    for (auto& b : m_blocks)
        if (b.byteBegin <= byte)
            target = &b;
    // The clamp matters when the line limit dropped later paragraphs: an index in one of them
    // lands at the end of the last block kept.
    int local = static_cast<int>(std::min<std::size_t>(byte - target->byteBegin, std::strlen(pango_layout_get_text(target->layout))));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(target->layout, local, &strong, nullptr);
    return {strong.x / kScale, target->y + strong.y / kScale, 0, strong.height / kScale};
}

std::size_t TextLayout::indexAtPoint(Point p) const
{
    if (m_blocks.empty())
        return 0;
    const Block* target = &m_blocks.front();
    // A point above the text goes to the first block, and one in the gap between paragraphs to the
    // block above it.
    for (auto& b : m_blocks)
        if (p.y >= b.y)
            target = &b;
    int index = 0, trailing = 0;
    // The return value only says whether the point was inside; the nearest position is set either
    // way.
    pango_layout_xy_to_index(target->layout, toPango(p.x), toPango(p.y - target->y), &index, &trailing);
    const char* text = pango_layout_get_text(target->layout);
    const char* at = text + index;
    // Pango gives the start of the character hit plus how many characters to step over when the
    // point is in its trailing half. Stepping by whole UTF-8 characters keeps the offset on a
    // boundary.
    for (int i = 0; i < trailing && *at; ++i)
        at = g_utf8_next_char(at);
    std::size_t byte = target->byteBegin + static_cast<std::size_t>(at - text);
    return utf16Length(std::string_view(m_text.string()).substr(0, byte));
}

Size TextLayout::measure(const AttributedString& text, double width)
{
    Options o;
    o.width = width;
    return TextLayout(text, o).size();
}

Size TextLayout::singleLineSize(const std::string& text, const Font& font)
{
    if (text.empty())
        return {};
    return TextLayout(text, font, Color::black()).size();
}

double TextLayout::heightForWidth(const std::string& text, const Font& font, double width)
{
    if (text.empty())
        return 0;
    Options o;
    // A negative width would turn wrapping off and give the unwrapped height, so it is raised to
    // 0.
    o.width = std::max(0.0, width);
    return TextLayout(text, font, Color::black(), o).size().height;
}

} // namespace kit
