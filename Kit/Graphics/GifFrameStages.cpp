#include "Kit/Core/Memory.h"
#include "Kit/Graphics/ColorQuantizer.h"
#include "Kit/Graphics/GifEncoding.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kit::gif_encoding {

namespace {

// Colour counts of a frame's pixels in cells of 5 bits a channel: the palette is chosen from the
// cells' mean colours, which measured no loss (under 0.1 dB) against exact colours and keeps the
// median cut and k-means to at most 32 768 entries. A frame whose few colours each have a cell of their own keeps
// its colours exactly.
class CellHistogram {
public:
    // Zeroed pages straight from the system: only the pages of the cells a frame touches are
    // ever faulted in, where clearing them all cost more than a small frame's whole histogram.
    CellHistogram() : m_cells(static_cast<Cell*>(std::calloc(kCells, sizeof(Cell))))
    {
        if (!m_cells)
            throw std::bad_alloc();
    }

    void add(std::uint32_t rgb, std::uint32_t count)
    {
        const std::uint32_t key = (rgb >> 9 & 0x7C00) | (rgb >> 6 & 0x3E0) | (rgb >> 3 & 0x1F);
        Cell& c = m_cells[key];
        if (c.count == 0) {
            m_touched.push_back(key);
            c.first = rgb | kSingle;
        } else if (c.first != (rgb | kSingle))
            c.first = kMixed;
        // Counts stop at 2^24 so the sums cannot overflow; only huge frames get there.
        count = std::min(count, kMaxCount - c.count);
        c.count += count;
        c.r += (rgb >> 16 & 255) * count, c.g += (rgb >> 8 & 255) * count, c.b += (rgb & 255) * count;
    }

    size_t cellCount() const { return m_touched.size(); }
    bool everyCellHoldsOneColour() const
    {
        return std::all_of(m_touched.begin(), m_touched.end(), [&](std::uint32_t k) { return m_cells[k].first != kMixed; });
    }

    // The cells' mean colours (or their one colour) with counts, sorted by colour; then empties
    // the histogram for the next frame.
    ColorQuantizer::Histogram take()
    {
        ColorQuantizer::Histogram out;
        out.reserve(m_touched.size());
        for (std::uint32_t k : m_touched) {
            Cell& c = m_cells[k];
            std::uint32_t rgb;
            if (c.first != kMixed)
                rgb = c.first & 0xFFFFFF;
            else {
                const std::uint64_t half = c.count / 2;
                rgb = std::uint32_t((c.r + half) / c.count) << 16 | std::uint32_t((c.g + half) / c.count) << 8
                    | std::uint32_t((c.b + half) / c.count);
            }
            out.push_back({rgb, c.count});
            c = Cell{};
        }
        m_touched.clear();
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    static constexpr size_t kCells = 1u << 15;
    static constexpr std::uint32_t kSingle = 0x01000000u, kMixed = 0x02000000u, kMaxCount = 1u << 24;
    struct Cell {
        std::uint32_t count = 0, r = 0, g = 0, b = 0;
        std::uint32_t first = 0;
    };
    struct Free {
        void operator()(Cell* p) const { std::free(p); }
    };
    std::unique_ptr<Cell[], Free> m_cells;
    std::vector<std::uint32_t> m_touched;
};

// Per-thread scratch, kept between frames and encodes: fresh pages are slow to fault in.
constexpr size_t kLookupSize = 1u << 18;

struct Scratch {
    CellHistogram histogram;
    std::vector<std::uint8_t> lookup; // nearest palette entry by 6-bit cell, kNone when not known yet
};
Scratch& scratch() // NOLINT: one per thread on purpose
{
    thread_local Scratch s;
    return s;
}

// Calls `take(rgb, count)` for each run of one colour among the pixels marked kChanged inside
// `box`, row by row (a run never spans rows); stops when it answers false.
template <class Take>
void forEachColourRun(const std::uint32_t* source, int width, const std::uint8_t* marks, const PixelBox& box, Take&& take)
{
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::uint8_t* mark = marks + static_cast<size_t>(y) * width;
        const std::uint32_t* row = source + static_cast<size_t>(y) * width;
        std::uint32_t run = 0, runColour = 0;
        for (int x = box.x0; x <= box.x1; ++x) {
            if (mark[x] != kChanged)
                continue;
            const std::uint32_t rgb = row[x] & 0xFFFFFF;
            if (run > 0 && rgb != runColour) {
                if (!take(runColour, run))
                    return;
                run = 0;
            }
            runColour = rgb;
            ++run;
        }
        if (run > 0 && !take(runColour, run))
            return;
    }
}

// The exact colours of the pixels marked kChanged inside `box`, with counts, sorted by colour.
// Counted in a small open-addressed table (runs of one colour at once); a frame of more colours
// than it holds is counted by sorting its pixels instead.
ColorQuantizer::Histogram exactColours(const std::uint32_t* source, int width, const std::uint8_t* marks, const PixelBox& box)
{
    constexpr size_t kSlots = 2048, kMaxDistinct = kSlots / 2;
    std::array<std::uint32_t, kSlots> keys {}; // rgb | 0x01000000, 0 when free
    std::array<std::uint32_t, kSlots> counts {};
    size_t distinct = 0;
    bool overflow = false;
    forEachColourRun(source, width, marks, box, [&](std::uint32_t rgb, std::uint32_t n) {
        const std::uint32_t key = rgb | 0x01000000u;
        size_t slot = (rgb * 0x9E3779B1u) >> 21; // 11 bits
        while (keys[slot] != 0 && keys[slot] != key)
            slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] == 0) {
            keys[slot] = key;
            overflow = ++distinct > kMaxDistinct;
        }
        counts[slot] += n;
        return !overflow;
    });
    ColorQuantizer::Histogram entries;
    if (!overflow) {
        entries.reserve(distinct);
        for (size_t i = 0; i < kSlots; ++i)
            if (keys[i] != 0)
                entries.push_back({keys[i] & 0xFFFFFF, counts[i]});
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    std::vector<std::uint32_t> colours;
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::uint8_t* mark = marks + static_cast<size_t>(y) * width;
        const std::uint32_t* row = source + static_cast<size_t>(y) * width;
        for (int x = box.x0; x <= box.x1; ++x)
            if (mark[x] == kChanged)
                colours.push_back(row[x] & 0xFFFFFF);
    }
    std::sort(colours.begin(), colours.end());
    for (size_t i = 0; i < colours.size();) {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i])
            ++j;
        entries.push_back({colours[i], static_cast<std::uint32_t>(j - i)});
        i = j;
    }
    return entries;
}

} // namespace

// Which pixels of a frame changed from the frame before (`before` is null for the first frame),
// and where it needs clearing. Marks are worked out without branches, a row at a time, and the
// rectangles from each row's first and last marked pixel.
void markChanges(const std::uint32_t* now, const std::uint32_t* before, int width, int height, FrameWork& work)
{
    reserveMappedIn(work.index, static_cast<size_t>(width) * height);
    work.index.resize(static_cast<size_t>(width) * height); // every pixel is written below
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = now + static_cast<size_t>(y) * width;
        std::uint8_t* mark = work.index.data() + static_cast<size_t>(y) * width;
        std::uint8_t anyChanged = 0, anyClear = 0;
        if (!before) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t drawn = row[x] >> 24 ? 1 : 0;
                mark[x] = drawn ? kChanged : kNone;
                anyChanged |= drawn;
            }
        } else {
            const std::uint32_t* previousRow = before + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = row[x], b = previousRow[x];
                const std::uint8_t drawn = p >> 24 ? 1 : 0, changed = drawn & (p != b ? 1 : 0);
                mark[x] = drawn ? (changed ? kChanged : kSame) : kNone;
                anyChanged |= changed;
                anyClear |= static_cast<std::uint8_t>((drawn ^ 1) & (b >> 24 ? 1 : 0));
            }
        }
        if (anyChanged) {
            int first = 0, last = width - 1;
            while (mark[first] != kChanged)
                ++first;
            while (mark[last] != kChanged)
                --last;
            work.changedBox.add(first, y);
            work.changedBox.add(last, y);
        }
        if (anyClear) {
            const std::uint32_t* previousRow = before + static_cast<size_t>(y) * width;
            auto clears = [&](int x) { return !opaque(row[x]) && opaque(previousRow[x]); };
            int first = 0, last = width - 1;
            while (!clears(first))
                ++first;
            while (!clears(last))
                --last;
            work.clearBox.add(first, y);
            work.clearBox.add(last, y);
        }
    }
    work.needsClear = !work.clearBox.empty();
}

// In frame order, from rectangles alone: what each frame that needs clearing clears (the frame
// before's rectangle grown over every pixel that must turn transparent), and so which pixels
// each frame may have to draw: those that changed, and the opaque ones that were cleared.
// A frame's written rectangle lies inside its candidates' rectangle, so the clearing planned
// here covers it whatever the palettes turn out to be.
void planClears(const FrameWork* before, FrameWork& work, int width)
{
    work.candidates = work.changedBox;
    if (!work.needsClear)
        return;
    work.cleared = before->candidates;
    work.cleared.add(work.clearBox);
    const PixelBox& c = work.cleared;
    for (int y = c.y0; y <= c.y1; ++y) {
        const std::uint8_t* mark = work.index.data() + static_cast<size_t>(y) * width;
        for (int x = c.x0; x <= c.x1; ++x)
            if (mark[x] == kSame)
                work.candidates.add(x, y);
    }
}

// Palette and nearest colours of the pixels a frame may draw.
void choosePalette(const std::uint32_t* source, int width, int height, FrameWork& work)
{
    Scratch& s = scratch();
    // The pixels that may be drawn: those that changed, and the opaque ones the frame before
    // clears when it goes; marked alike from here on. None lies outside the candidates' box.
    const PixelBox& c = work.cleared;
    for (int y = c.y0; y <= c.y1; ++y) {
        std::uint8_t* mark = work.index.data() + static_cast<size_t>(y) * width;
        for (int x = c.x0; x <= c.x1; ++x)
            mark[x] = mark[x] == kSame ? kChanged : mark[x];
    }
    const PixelBox& box = work.candidates;
    // The histogram of the pixels that may be drawn, and the palette.
    forEachColourRun(source, width, work.index.data(), box, [&](std::uint32_t rgb, std::uint32_t n) {
        s.histogram.add(rgb, n);
        return true;
    });
    ColorQuantizer::Histogram entries;
    if (s.histogram.cellCount() <= static_cast<size_t>(kMaxColors) && !s.histogram.everyCellHoldsOneColour()) {
        // Few cells but more colours than cells: count the exact colours, which may still fit.
        s.histogram.take();
        entries = exactColours(source, width, work.index.data(), box);
    } else
        entries = s.histogram.take();
    // Entries of a frame of few colours are its exact colours: only then is the error of a
    // smaller palette known, and only then may the palette be smaller than the frame's colours.
    const size_t colourCount = entries.size();
    const bool fewColours = colourCount <= static_cast<size_t>(kMaxColors);
    // A palette cut within the error no longer holds every colour: each of the frame's colours
    // (sorted, as the histogram gives them) is mapped to its nearest entry once.
    std::vector<std::uint32_t> colours;
    if (fewColours && work.paletteError > 0)
        for (const auto& entry : entries)
            colours.push_back(entry.first);
    ColorQuantizer quantizer(ColorQuantizer::palette(std::move(entries), kMaxColors, fewColours ? work.paletteError : 0));
    work.palette = quantizer.colors();
    std::vector<std::uint8_t> nearestOf(colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        nearestOf[i] = static_cast<std::uint8_t>(quantizer.find(colours[i]));

    // The nearest palette entry of every pixel that may be drawn. A quantised palette is looked
    // up by the colour's cell of 6 bits a channel, through a table kept per thread: the cell's
    // middle decides for the four values of each channel, which cost 0.1-0.2 dB (still 18 dB
    // above what ImageMagick gives) and saves most of the searches on grainy pictures. A
    // frame of few colours maps each colour to its nearest entry exactly (its own colour when the
    // palette holds every one).
    if (!fewColours) {
        reserveMappedIn(s.lookup, kLookupSize);
        s.lookup.resize(kLookupSize);
        std::fill(s.lookup.begin(), s.lookup.end(), kNone);
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* mark = work.index.data() + static_cast<size_t>(y) * width;
        if (y < box.y0 || y > box.y1 || box.empty()) {
            std::memset(mark, kNone, static_cast<size_t>(width));
            continue;
        }
        std::memset(mark, kNone, static_cast<size_t>(box.x0));
        std::memset(mark + box.x1 + 1, kNone, static_cast<size_t>(width - box.x1 - 1));
        const std::uint32_t* row = source + static_cast<size_t>(y) * width;
        if (!fewColours) {
            for (int x = box.x0; x <= box.x1; ++x) {
                const std::uint32_t rgb = row[x];
                const std::uint32_t key = (rgb >> 6 & 0x3F000) | (rgb >> 4 & 0xFC0) | (rgb >> 2 & 0x3F);
                std::uint8_t index = s.lookup[key];
                const bool drawn = mark[x] == kChanged;
                if (index == kNone && drawn)
                    index = s.lookup[key] = static_cast<std::uint8_t>(quantizer.find((rgb & 0xFCFCFC) | 0x020202));
                mark[x] = drawn ? index : kNone;
            }
            continue;
        }
        std::uint32_t lastColour = 0;
        std::uint8_t lastIndex = kNone;
        for (int x = box.x0; x <= box.x1; ++x) {
            if (mark[x] != kChanged) {
                mark[x] = kNone;
                continue;
            }
            const std::uint32_t rgb = row[x];
            if (rgb == lastColour && lastIndex != kNone) {
                mark[x] = lastIndex;
                continue;
            }
            lastColour = rgb;
            if (!colours.empty()) {
                const auto at = std::lower_bound(colours.begin(), colours.end(), rgb & 0xFFFFFF); // every colour drawn is there
                lastIndex = at != colours.end() && *at == (rgb & 0xFFFFFF) ? nearestOf[static_cast<size_t>(at - colours.begin())]
                                                                           : static_cast<std::uint8_t>(quantizer.find(rgb));
                mark[x] = lastIndex;
                continue;
            }
            // The palette holds every colour drawn, sorted.
            const auto it = std::lower_bound(work.palette.begin(), work.palette.end(), rgb & 0xFFFFFF);
            lastIndex = it != work.palette.end() && *it == (rgb & 0xFFFFFF) ? static_cast<std::uint8_t>(it - work.palette.begin())
                                                                            : static_cast<std::uint8_t>(quantizer.nearest(rgb));
            mark[x] = lastIndex;
        }
    }
}

// Decides, in frame order, what each frame draws: a pixel keeps what the viewer shows when that
// is at least as close to the source as the frame's own palette colour. `screen` is what a
// viewer shows after the frame before.
void place(const std::uint32_t* source, int width, int height, FrameWork* before, FrameWork& work, std::vector<std::uint32_t>& screen)
{
    if (work.needsClear) {
        // The frame before is cleared once shown: its rectangle grows to what was planned (the
        // added pixels are transparent, so what it shows is the same).
        const PixelBox& c = work.cleared;
        before->rect = c;
        before->disposal = 2;
        for (int y = c.y0; y <= c.y1; ++y)
            std::fill_n(screen.begin() + static_cast<std::ptrdiff_t>(y) * width + c.x0, c.x1 - c.x0 + 1, kTransparent);
    }
    PixelBox drawn;
    const PixelBox& box = work.candidates; // nothing outside it may be drawn
    for (int y = box.y0; y <= box.y1; ++y) {
        std::uint8_t* index = work.index.data() + static_cast<size_t>(y) * width;
        std::uint32_t* shown = screen.data() + static_cast<size_t>(y) * width;
        const std::uint32_t* row = source + static_cast<size_t>(y) * width;
        int first = width, last = -1;
        for (int x = box.x0; x <= box.x1; ++x) {
            if (index[x] == kNone)
                continue;
            const std::uint32_t wanted = row[x];
            const std::uint32_t q = 0xFF000000u | work.palette[index[x]];
            if (opaque(shown[x]) && ColorQuantizer::distance(shown[x], wanted) <= ColorQuantizer::distance(q, wanted)) {
                index[x] = kNone;
                continue;
            }
            shown[x] = q;
            first = std::min(first, x);
            last = x;
        }
        if (last >= 0) {
            drawn.add(first, y);
            drawn.add(last, y);
        }
    }
    // A frame that draws nothing is one transparent pixel carrying its delay.
    work.rect = drawn.empty() ? PixelBox{0, 0, 0, 0} : drawn;
}

} // namespace kit::gif_encoding
