#include "Kit/Graphics/GifEncoder.h"

#include "Kit/Core/Memory.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ColorQuantizer.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/PixelConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace kit {

// Named rather than anonymous: the writer's state below holds these types.
namespace gif_encoding {

// The encoder works in stages. Frames are independent once their sources are known, so finding
// what changed (markChanges), choosing each frame's palette and nearest colours (choosePalette)
// and compressing it (compress) run on the worker pool; only planning the clearing from
// rectangles (planClears) and deciding what each frame must draw over what the viewer already
// shows (place) run frame after frame. Nothing depends on which thread ran what, so the output is
// the same bytes however the work was spread.

constexpr std::uint32_t kTransparent = 0; // a working pixel: 0, or 0xFF000000 | rgb when drawn
constexpr int kMaxColors = 255;           // one palette entry stays free for transparency
constexpr std::uint8_t kNone = 255;       // an index buffer's "not drawn"; never a palette index
constexpr std::uint8_t kChanged = 1, kSame = 2;


bool opaque(std::uint32_t p) { return p >> 24; }

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
    void add(int x, int y)
    {
        if (empty()) {
            x0 = x1 = x, y0 = y1 = y;
            return;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    void add(const PixelBox& r)
    {
        if (r.empty())
            return;
        add(r.x0, r.y0);
        add(r.x1, r.y1);
    }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// A row of a frame on the canvas: 0 for transparent (alpha under 128, or outside the frame),
// 0xFF000000 | rgb for drawn pixels, colour taken out of premultiplication.
void sourcePixels(const std::uint8_t* s, int count, std::uint32_t* out)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Opaque pixels are already 0xFF000000 | rgb in memory: most rows are copied whole.
        std::memcpy(out, s, static_cast<size_t>(count) * 4);
        std::uint32_t all = 0xFF000000u;
        for (int x = 0; x < count; ++x)
            all &= out[x];
        if (all == 0xFF000000u)
            return;
    }
    for (int x = 0; x < count; ++x, s += 4) {
        const std::uint8_t a = s[3];
        if (a == 255)
            out[x] = 0xFF000000u | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
        else if (a < 128)
            out[x] = kTransparent;
        else
            out[x] = 0xFF000000u | std::uint32_t(unpremultiplyChannel(s[2], a)) << 16
                | std::uint32_t(unpremultiplyChannel(s[1], a)) << 8 | unpremultiplyChannel(s[0], a);
    }
}

void sourceRow(const Bitmap& frame, int y, int width, std::uint32_t* out)
{
    int x = 0;
    if (y < frame.height) {
        x = std::min(width, frame.width);
        sourcePixels(frame.row(y), x, out);
    }
    std::fill(out + x, out + width, kTransparent);
}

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

// What a frame needs once its source and the one before it are known.
struct FrameWork {
    // Whether a pixel the frame before drew is transparent here, so something must be cleared,
    // and the rectangle around those pixels.
    bool needsClear = false;
    PixelBox clearBox;
    PixelBox changedBox; // around the opaque pixels whose source changed
    // What the frame before clears when it goes (its grown rectangle), when this frame needs
    // that; and the rectangle around every pixel this frame may draw.
    PixelBox cleared, candidates;
    std::vector<std::uint32_t> palette; // rgb; index palette.size() is transparent
    // Per canvas pixel: first whether its source changed (kChanged, kSame for an opaque pixel
    // that did not, kNone for a transparent one); then the nearest palette entry for pixels this
    // frame may draw, kNone elsewhere; after placing, only the pixels the frame does draw.
    std::vector<std::uint8_t> index;
    // As written: the rectangle, disposal and delay.
    PixelBox rect;
    int disposal = 1; // 1 leaves the frame in place, 2 clears its rectangle
    int delay = 10;   // hundredths of a second
    std::string lzw;  // the compressed rectangle, in sub-blocks
    double paletteError = 0; // as in GifFrameWriter::Options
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

// GIF's LZW: variable-length codes from (minimum size + 1) to 12 bits, packed from the lowest
// bit, in sub-blocks of up to 255 bytes. The table restarts (clear code) before it fills up.
//
// The table of strings is a hash of (prefix code, pixel) sized for the 4096 codes GIF allows.
// A noisy frame restarts it every few thousand pixels, so its slots carry the generation they
// were written in: a restart moves to the next generation instead of wiping the table.
class LzwEncoder {
public:
    // The rectangle's palette indices, row by row from `rows` (`stride` apart); kNone stands for
    // `transparent`.
    std::string encode(const std::uint8_t* rows, size_t stride, int width, int height, std::uint8_t transparent, int minCodeSize)
    {
        // Codes go straight into the sub-blocks: a length byte before every 255 bytes of codes.
        // At most 12 bits a pixel, plus the clear codes and the end.
        const size_t pixels = static_cast<size_t>(width) * height;
        const size_t bound = 2 + (pixels * 12 + 7) / 8 + (pixels / 4093 + 3) * 2 + (pixels * 12 / 8 / 255 + 2) + 8;
        if (m_capacity < bound) {
            // Only grows: kept between frames. Left uninitialised, as a worst case this large is
            // never written whole: only the pages the codes reach are ever faulted in.
            m_out = std::make_unique_for_overwrite<char[]>(bound);
            m_capacity = bound;
        }
        m_at = m_out.get();
        *m_at++ = static_cast<char>(minCodeSize);
        m_block = m_at++;
        m_bits = 0;
        m_bitCount = 0;
        const int clear = 1 << minCodeSize, end = clear + 1;
        int codeSize = minCodeSize + 1, next = end + 1;
        restart();
        put(clear, codeSize);
        int prefix = -1;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = rows + static_cast<size_t>(y) * stride;
            int x = 0;
            if (prefix < 0) {
                prefix = row[0] == kNone ? transparent : row[0];
                x = 1;
            }
            for (; x < width; ++x) {
                const std::uint32_t pixel = row[x] == kNone ? transparent : row[x];
                const std::uint32_t key = std::uint32_t(prefix) << 8 | pixel;
                const std::uint32_t stamped = m_generation << 20 | key;
                size_t slot = hash(key);
                Entry* entry;
                while ((entry = &m_table[slot])->key >> 20 == m_generation && entry->key != stamped)
                    slot = (slot + 1) & (kTableSize - 1);
                if (entry->key == stamped) {
                    prefix = entry->code;
                    continue;
                }
                put(prefix, codeSize);
                if (next >= (1 << codeSize) && codeSize < 12)
                    ++codeSize;
                if (next >= 4095) {
                    put(clear, codeSize);
                    restart();
                    codeSize = minCodeSize + 1;
                    next = end + 1;
                } else {
                    entry->key = stamped;
                    entry->code = static_cast<std::uint32_t>(next++);
                }
                prefix = static_cast<int>(pixel);
            }
        }
        if (prefix >= 0) {
            put(prefix, codeSize);
            if (next >= (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        put(end, codeSize);
        if (m_bitCount > 0)
            putByte(static_cast<char>(m_bits & 255));
        if (m_at - m_block > 1)
            *m_block = static_cast<char>(m_at - m_block - 1);
        else
            --m_at; // no bytes after the last length: it becomes the terminator
        *m_at++ = 0;
        return std::string(m_out.get(), static_cast<size_t>(m_at - m_out.get()));
    }

private:
    static constexpr size_t kTableSize = 1u << 13; // at most 4093 entries: under half full
    // Generations before the table is wiped after all: few, so that long noisy frames (and the
    // tests) go through the wipe too; one wipe per 63 restarts costs next to nothing.
    static constexpr std::uint32_t kGenerations = 64;
    struct Entry {
        std::uint32_t key;  // generation << 20 | prefix << 8 | pixel
        std::uint32_t code; // the string's code
    };

    static size_t hash(std::uint32_t key) { return (key * 2654435761u) >> (32 - 13); }
    void restart()
    {
        // Generation 0 never marks a slot in use, so a zeroed table is empty in every generation.
        if (m_table.empty() || ++m_generation == kGenerations) {
            m_table.assign(kTableSize, Entry{0, 0});
            m_generation = 1;
        }
    }
    void putByte(char b)
    {
        *m_at++ = b;
        if (m_at - m_block == 256) {
            *m_block = static_cast<char>(255);
            m_block = m_at++;
        }
    }
    void put(int code, int size)
    {
        m_bits |= std::uint32_t(code) << m_bitCount;
        m_bitCount += size;
        while (m_bitCount >= 8) {
            putByte(static_cast<char>(m_bits & 255));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    std::vector<Entry> m_table;
    std::uint32_t m_generation = 0;
    std::unique_ptr<char[]> m_out;
    size_t m_capacity = 0;
    char* m_at = nullptr;    // the next byte
    char* m_block = nullptr; // the current sub-block's length byte
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
};

int paletteBits(const FrameWork& work)
{
    int bits = 1;
    while ((1 << bits) < static_cast<int>(work.palette.size()) + 1)
        ++bits;
    return bits;
}

void compress(FrameWork& work, int width)
{
    const int w = work.rect.x1 - work.rect.x0 + 1, h = work.rect.y1 - work.rect.y0 + 1;
    const auto transparent = static_cast<std::uint8_t>(work.palette.size());
    thread_local LzwEncoder encoder; // kept: fresh pages are slow to fault in
    work.lzw = encoder.encode(work.index.data() + static_cast<size_t>(work.rect.y0) * width + work.rect.x0, static_cast<size_t>(width), w, h,
        transparent, std::max(2, paletteBits(work)));
}

void putWord(std::string& out, int v)
{
    out.push_back(static_cast<char>(v & 255));
    out.push_back(static_cast<char>(v >> 8 & 255));
}

void writeFrame(std::string& out, const FrameWork& work)
{
    const int bits = paletteBits(work), transparent = static_cast<int>(work.palette.size());
    const char control[] = {0x21, static_cast<char>(0xF9), 4, static_cast<char>(work.disposal << 2 | 1)};
    out.append(control, sizeof control);
    putWord(out, work.delay);
    out.push_back(static_cast<char>(transparent));
    out.push_back(0);
    out.push_back(0x2C);
    putWord(out, work.rect.x0);
    putWord(out, work.rect.y0);
    putWord(out, work.rect.x1 - work.rect.x0 + 1);
    putWord(out, work.rect.y1 - work.rect.y0 + 1);
    out.push_back(static_cast<char>(0x80 | (bits - 1))); // a local colour table of 2^bits entries
    for (int i = 0; i < (1 << bits); ++i) {
        const std::uint32_t c = i < transparent ? work.palette[static_cast<size_t>(i)] : 0;
        out.push_back(static_cast<char>(c >> 16 & 255));
        out.push_back(static_cast<char>(c >> 8 & 255));
        out.push_back(static_cast<char>(c & 255));
    }
    out += work.lzw;
}

void writeHeader(std::string& out, int width, int height, bool animated, int loopCount)
{
    out += "GIF89a";
    putWord(out, width);
    putWord(out, height);
    out.push_back(0x70); // no global colour table; 8 bits of colour resolution
    out.push_back(0);
    out.push_back(0);
    if (animated && loopCount != 1) {
        const int loops = std::clamp(loopCount, 0, 65535);
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        putWord(out, loops);
        out.push_back(0);
    }
}

} // namespace gif_encoding

// Frames are taken in batches of `window`. While the writer's own thread (with the worker pool)
// works a batch through the stages, the caller fills the next one; so the ring holds two
// batches and the frame before the older one, whose pixels the first change marks compare with.
// Only the caller's thread touches `m_out` and `m_works`' ends, and only while no batch runs.
struct GifFrameWriter::Impl {
    int loopCount = 0;
    Options options;
    int width = 0, height = 0;
    std::string error;

    size_t window = 8;
    // Working pixels of frame f at f % ring.size(), left uninitialised until a frame is copied in:
    // clearing them first would touch every fresh page twice.
    std::vector<std::unique_ptr<std::uint32_t[]>> ring;
    std::vector<double> ringDelays;
    size_t added = 0;    // frames given
    size_t launched = 0; // frames handed to a batch
    std::deque<gif_encoding::FrameWork> works; // frames [worksBase, launched)
    size_t worksBase = 0;
    size_t compressed = 0; // frames whose bytes are ready
    std::vector<std::vector<std::uint8_t>> spare;
    std::vector<std::uint32_t> screen; // what a viewer shows so far
    std::string out;
    bool headerWritten = false;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool batchPending = false, batchRunning = false, quit = false;
    size_t batchBegin = 0, batchEnd = 0;
    bool batchFinal = false;

    ~Impl()
    {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                quit = true;
            }
            wake.notify_all();
            thread.join();
        }
    }

    const std::uint32_t* source(size_t f) const { return ring[f % ring.size()].get(); }
    gif_encoding::FrameWork& work(size_t f) { return works[f - worksBase]; }

    // Small frames are spread over fewer threads: a thread's first frame also sets up its own
    // tables (about 1 MB of fresh memory) and memory arena, which for a short animation of
    // small frames cost more than the frames' work. By default one thread for every started
    // 256 K pixels of the batch (six frames of 240 x 240 take two threads, of 480 x 480 the
    // whole pool); the bytes written do not depend on it.
    void forEach(size_t count, const std::function<void(size_t)>& body) const
    {
        const size_t perThread = static_cast<size_t>(std::max(1, options.pixelsPerThread));
        const size_t pixels = count * static_cast<size_t>(width) * static_cast<size_t>(height);
        const size_t threads = options.parallel ? (pixels + perThread - 1) / perThread : 1;
        concurrentPerform(count, threads, body);
    }

    // Frames [begin, end) through every stage; the frame before `begin` is compressed here, as
    // placing `begin` may still have grown its rectangle, and the last frame of the file too.
    void process(size_t begin, size_t end, bool final)
    {
        forEach(end - begin, [&](size_t i) {
            const size_t f = begin + i;
            gif_encoding::markChanges(source(f), f == 0 ? nullptr : source(f - 1), width, height, work(f));
        });
        for (size_t f = begin; f < end; ++f)
            gif_encoding::planClears(f == 0 ? nullptr : &work(f - 1), work(f), width);
        forEach(end - begin, [&](size_t i) { gif_encoding::choosePalette(source(begin + i), width, height, work(begin + i)); });
        Bitmap shown;
        for (size_t f = begin; f < end; ++f) {
            gif_encoding::place(source(f), width, height, f == 0 ? nullptr : &work(f - 1), work(f), screen);
            if (options.shown) {
                // Opaque pixels are 0xFF000000 | rgb and the others 0: already ARGB32.
                shown = Bitmap::make(width, height);
                std::memcpy(shown.pixels.data(), screen.data(), shown.pixels.size());
                options.shown(std::move(shown), GifDecoder::playedDelay(work(f).delay));
            }
        }
        const size_t ready = final ? end : (end == 0 ? 0 : end - 1);
        const size_t from = compressed;
        forEach(ready - from, [&](size_t i) { gif_encoding::compress(work(from + i), width); });
        compressed = ready;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return batchPending || quit; });
            if (!batchPending)
                return;
            batchPending = false;
            batchRunning = true;
            const size_t begin = batchBegin, end = batchEnd;
            const bool final = batchFinal;
            lock.unlock();
            process(begin, end, final);
            lock.lock();
            batchRunning = false;
            wake.notify_all();
        }
    }

    void waitForBatch()
    {
        if (!thread.joinable())
            return;
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !batchPending && !batchRunning; });
    }

    // Writes what the finished batches compressed, and lets go of those frames.
    void collect()
    {
        if (!headerWritten && compressed > worksBase) {
            gif_encoding::writeHeader(out, width, height, added > 1, loopCount);
            headerWritten = true;
        }
        size_t bytes = out.size();
        for (size_t f = worksBase; f < compressed; ++f)
            bytes += work(f).lzw.size() + 8 + 10 + 3 * 256;
        out.reserve(bytes); // one allocation for the batch, not one per doubling
        while (worksBase < compressed) {
            gif_encoding::FrameWork& w = works.front();
            gif_encoding::writeFrame(out, w);
            spare.push_back(std::move(w.index));
            works.pop_front();
            ++worksBase;
        }
    }

    // Hands the frames given since the last batch to the next one (the batch before must be
    // done: its last frame is still open to change).
    void launch(bool final)
    {
        waitForBatch();
        collect();
        const size_t begin = launched, end = added;
        for (size_t f = begin; f < end; ++f) {
            gif_encoding::FrameWork& w = works.emplace_back();
            if (!spare.empty()) {
                w.index = std::move(spare.back());
                spare.pop_back();
            }
            w.paletteError = options.paletteError;
            const double delay = ringDelays[f % ring.size()];
            w.delay = std::isfinite(delay) ? static_cast<int>(std::clamp(std::lround(delay * 100), 0L, 65535L)) : 10;
        }
        launched = end;
        if (!options.parallel) {
            process(begin, end, final);
            return;
        }
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
        {
            std::lock_guard lock(mutex);
            batchBegin = begin, batchEnd = end, batchFinal = final;
            batchPending = true;
        }
        wake.notify_all();
    }
};

GifFrameWriter::GifFrameWriter(int loopCount, Options options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->loopCount = loopCount;
    m_impl->window = static_cast<size_t>(std::max(1, options.window));
    m_impl->options = std::move(options);
}

GifFrameWriter::~GifFrameWriter() = default;

std::expected<void, std::string> GifFrameWriter::add(const Bitmap& frame, double delay)
{
    return add(frame, delay, Bitmap {}, 0, 0);
}

std::expected<void, std::string> GifFrameWriter::add(const Bitmap& frame, double delay, const Bitmap& patch, int patchX, int patchY)
{
    Impl& m = *m_impl;
    if (!m.error.empty())
        return std::unexpected(m.error);
    if (m.added == 0) {
        if (frame.isEmpty())
            m.error = "GIF: nothing to encode";
        else if (frame.width > 65535 || frame.height > 65535)
            m.error = "GIF: too large for the format";
        if (!m.error.empty())
            return std::unexpected(m.error);
        m.width = frame.width, m.height = frame.height;
        m.ring.resize(2 * m.window + 1);
        m.ringDelays.resize(m.ring.size());
        reserveMappedIn(m.screen, static_cast<size_t>(m.width) * m.height);
        m.screen.assign(static_cast<size_t>(m.width) * m.height, gif_encoding::kTransparent);
    }
    std::unique_ptr<std::uint32_t[]>& kept = m.ring[m.added % m.ring.size()];
    if (!kept) {
        kept = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<size_t>(m.width) * m.height); // every pixel is written below
        mapInForWriting(kept.get(), static_cast<size_t>(m.width) * m.height * sizeof(std::uint32_t));
    }
    std::uint32_t* const slot = kept.get();
    for (int y = 0; y < m.height; ++y)
        gif_encoding::sourceRow(frame, y, m.width, slot + static_cast<size_t>(y) * m.width);
    const int x0 = std::max(patchX, 0), x1 = std::min(patchX + patch.width, m.width);
    for (int y = std::max(patchY, 0); y < std::min(patchY + patch.height, m.height) && x0 < x1; ++y)
        gif_encoding::sourcePixels(patch.row(y - patchY) + static_cast<size_t>(x0 - patchX) * 4, x1 - x0,
            slot + static_cast<size_t>(y) * m.width + x0);
    m.ringDelays[m.added % m.ring.size()] = delay;
    ++m.added;
    if (m.added - m.launched == m.window)
        m.launch(false);
    return {};
}

std::string GifFrameWriter::takeBytes()
{
    return std::exchange(m_impl->out, {});
}

std::expected<std::string, std::string> GifFrameWriter::finish()
{
    Impl& m = *m_impl;
    if (!m.error.empty())
        return std::unexpected(m.error);
    if (m.added == 0)
        return std::unexpected("GIF: nothing to encode");
    m.launch(true);
    m.waitForBatch();
    m.collect();
    m.out.push_back(0x3B);
    m.error = "GIF: the file is already finished";
    return std::exchange(m.out, {});
}

std::expected<std::string, std::string> GifEncoder::encode(const Image& image)
{
    return encode(image.frames(), image.delays(), image.loopCount());
}

std::expected<std::string, std::string> GifEncoder::encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount)
{
    return encode(frames, delays, loopCount, Options{});
}

std::expected<std::string, std::string> GifEncoder::encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount, const Options& options)
{
    if (frames.empty() || frames.front().isEmpty())
        return std::unexpected("GIF: nothing to encode");
    GifFrameWriter writer(loopCount, {.parallel = options.parallel, .pixelsPerThread = options.pixelsPerThread});
    for (size_t f = 0; f < frames.size(); ++f)
        if (auto added = writer.add(frames[f], f < delays.size() ? delays[f] : 0.1); !added)
            return std::unexpected(added.error());
    return writer.finish();
}

} // namespace kit
