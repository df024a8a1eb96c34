#include "Kit/Graphics/ColorQuantizer.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
constexpr size_t kCacheSize = 1u << 17;
constexpr int kRounds = 2;
constexpr double kFarthest = 16;

int channel(std::uint32_t rgb, int c) { return static_cast<int>(rgb >> (16 - 8 * c) & 255); }

struct Stats {
    double n = 0;
    double sum[3] = {0, 0, 0};
    double sq[3] = {0, 0, 0};
    void add(std::uint32_t rgb, double count)
    {
        n += count;
        for (int c = 0; c < 3; ++c) {
            double v = channel(rgb, c);
            sum[c] += v * count;
            sq[c] += v * v * count;
        }
    }
    double sse(int c) const { return n > 0 ? sq[c] - sum[c] * sum[c] / n : 0; }
    double sse() const { return sse(0) + sse(1) + sse(2); }
    std::uint32_t mean() const
    {
        std::uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            int v = n > 0 ? static_cast<int>(std::lround(sum[c] / n)) : 0;
            out |= static_cast<std::uint32_t>(std::clamp(v, 0, 255)) << (16 - 8 * c);
        }
        return out;
    }
};

struct Box {
    size_t begin, end;
    Stats stats;
    int farthest = 0; // squared distance of the box's farthest colour from its (rounded) mean
};

Stats statsOf(const ColorQuantizer::Histogram& h, size_t begin, size_t end)
{
    Stats s;
    for (size_t i = begin; i < end; ++i)
        s.add(h[i].first, h[i].second);
    return s;
}

Box boxOf(const ColorQuantizer::Histogram& h, size_t begin, size_t end, bool measure)
{
    Box b{begin, end, statsOf(h, begin, end)};
    if (measure) {
        const std::uint32_t mean = b.stats.mean();
        for (size_t i = begin; i < end; ++i)
            b.farthest = std::max(b.farthest, ColorQuantizer::distance(h[i].first, mean));
    }
    return b;
}

} // namespace

std::vector<std::uint32_t> ColorQuantizer::palette(Histogram h, int maxColors, double meanError)
{
    std::vector<std::uint32_t> out;
    if (h.empty() || maxColors <= 0)
        return out;
    if (h.size() <= static_cast<size_t>(maxColors) && meanError <= 0) {
        for (auto& [color, count] : h)
            out.push_back(color);
        return out;
    }
    const bool bounded = meanError > 0;
    std::vector<Box> boxes;
    boxes.push_back(boxOf(h, 0, h.size(), bounded));
    // Entries are the boxes' means rounded to whole values, which adds at most 3 x 0.5^2 a pixel.
    // Nor may any colour lie further than kFarthest times the mean error from its entry, so that
    // a small detail of its own colour keeps it.
    const double pixels = boxes.front().stats.n, allowed = std::max((meanError - 0.75) * pixels, 0.0);
    const int farthest = static_cast<int>(meanError * kFarthest);
    double total = boxes.front().stats.sse();
    auto tooFar = [&] { return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.farthest > farthest; }); };
    while (boxes.size() < static_cast<size_t>(maxColors) && (!bounded || total > allowed || tooFar())) {
        // Split the box that holds the most error (or, once the mean is within bounds, the one
        // whose farthest colour is furthest), along its widest channel, where the two halves
        // together hold the least.
        const bool byFarthest = bounded && total <= allowed;
        size_t pick = boxes.size();
        double worst = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2)
                continue;
            double e = byFarthest ? boxes[i].farthest : boxes[i].stats.sse();
            if (pick == boxes.size() || e > worst)
                pick = i, worst = e;
        }
        if (pick == boxes.size() || worst <= 0)
            break;
        Box box = boxes[pick];
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (box.stats.sse(c) > box.stats.sse(axis))
                axis = c;
        std::sort(h.begin() + static_cast<std::ptrdiff_t>(box.begin), h.begin() + static_cast<std::ptrdiff_t>(box.end),
            [axis](const auto& a, const auto& b) { return channel(a.first, axis) < channel(b.first, axis); });
        Stats left;
        size_t bestSplit = box.begin + 1;
        double bestError = -1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            left.add(h[i].first, h[i].second);
            // Only split between different values of the axis.
            if (channel(h[i].first, axis) == channel(h[i + 1].first, axis))
                continue;
            Stats right;
            right.n = box.stats.n - left.n;
            for (int c = 0; c < 3; ++c) {
                right.sum[c] = box.stats.sum[c] - left.sum[c];
                right.sq[c] = box.stats.sq[c] - left.sq[c];
            }
            double e = left.sse() + right.sse();
            if (bestError < 0 || e < bestError)
                bestError = e, bestSplit = i + 1;
        }
        if (bestError < 0) {
            // Every colour of the box has the same value on this axis: split by count instead.
            bestSplit = box.begin + (box.end - box.begin) / 2;
        }
        boxes[pick] = boxOf(h, box.begin, bestSplit, bounded);
        boxes.push_back(boxOf(h, bestSplit, box.end, bounded));
        total += boxes[pick].stats.sse() + boxes.back().stats.sse() - box.stats.sse();
    }
    for (auto& b : boxes)
        out.push_back(b.stats.mean());

    const std::vector<std::uint32_t> cut = out;
    // Two rounds of k-means move each entry to the mean of the colours nearest to it.
    for (int round = 0; round < kRounds; ++round) {
        ColorQuantizer finder(out);
        std::vector<Stats> acc(out.size());
        for (auto& [color, count] : h)
            acc[static_cast<size_t>(finder.search(color))].add(color, count);
        for (size_t i = 0; i < out.size(); ++i)
            if (acc[i].n > 0)
                out[i] = acc[i].mean();
    }
    if (meanError > 0) {
        // Rounding in the k-means rounds, and entries moving away from a rare colour, could undo
        // the bounds the cut kept.
        const ColorQuantizer finder(out);
        double sum = 0;
        int far = 0;
        for (auto& [color, count] : h) {
            const int d = distance(color, out[static_cast<size_t>(finder.search(color))]);
            sum += double(d) * count;
            far = std::max(far, d);
        }
        if (sum > meanError * pixels || far > farthest)
            out = cut;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

ColorQuantizer::ColorQuantizer(std::vector<std::uint32_t> palette)
    : m_palette(std::move(palette))
{
    for (size_t i = 0; i < m_palette.size(); ++i)
        m_byGreen.push_back({channel(m_palette[i], 1), static_cast<int>(i)});
    std::sort(m_byGreen.begin(), m_byGreen.end());
}

int ColorQuantizer::search(std::uint32_t rgb) const
{
    if (m_byGreen.empty())
        return -1;
    const int g = channel(rgb, 1);
    auto it = std::lower_bound(m_byGreen.begin(), m_byGreen.end(), std::make_pair(g, -1));
    std::ptrdiff_t up = it - m_byGreen.begin(), down = up - 1;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(m_byGreen.size());
    int best = -1, bestDistance = 1 << 30;
    // Walk outwards in green; once the green difference alone exceeds the best distance,
    // nothing further that way can be nearer.
    while (up < n || down >= 0) {
        if (up < n) {
            int dg = m_byGreen[static_cast<size_t>(up)].first - g;
            if (dg * dg >= bestDistance)
                up = n;
            else {
                int i = m_byGreen[static_cast<size_t>(up)].second;
                int d = distance(rgb, m_palette[static_cast<size_t>(i)]);
                if (d < bestDistance || (d == bestDistance && i < best))
                    bestDistance = d, best = i;
                ++up;
            }
        }
        if (down >= 0) {
            int dg = g - m_byGreen[static_cast<size_t>(down)].first;
            if (dg * dg >= bestDistance)
                down = -1;
            else {
                int i = m_byGreen[static_cast<size_t>(down)].second;
                int d = distance(rgb, m_palette[static_cast<size_t>(i)]);
                if (d < bestDistance || (d == bestDistance && i < best))
                    bestDistance = d, best = i;
                --down;
            }
        }
    }
    return best;
}

int ColorQuantizer::nearest(std::uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    if (m_cacheKeys.empty()) {
        m_cacheKeys.assign(kCacheSize, kEmpty);
        m_cacheValues.assign(kCacheSize, 0);
    }
    size_t slot = (rgb * 2654435761u) & (kCacheSize - 1);
    for (size_t probe = 0; probe < 16; ++probe, slot = (slot + 1) & (kCacheSize - 1)) {
        if (m_cacheKeys[slot] == rgb)
            return m_cacheValues[slot];
        if (m_cacheKeys[slot] == kEmpty) {
            int index = search(rgb);
            if (m_cacheUsed < kCacheSize * 3 / 4) {
                m_cacheKeys[slot] = rgb;
                m_cacheValues[slot] = static_cast<std::int16_t>(index);
                ++m_cacheUsed;
            }
            return index;
        }
    }
    return search(rgb);
}

} // namespace kit
