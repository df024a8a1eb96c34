#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kit {

// Chooses a palette for a set of colours (0xRRGGBB with a pixel count each) and finds the
// nearest palette entry of a colour. Sets of maxColors colours or fewer are kept exactly;
// larger ones are cut by a variance-minimising median cut and refined by two rounds of
// k-means, which keeps photo-like pictures free of visible banding. Given a meanError above 0,
// the cut stops as soon as the mean squared RGB distance of the pixels to their entries is
// within it and no colour lies further than 16 times it from its entry (small sets are cut
// too, rather than kept exactly).
class ColorQuantizer {
public:
    using Histogram = std::vector<std::pair<std::uint32_t, std::uint32_t>>; // colour, count

    static std::vector<std::uint32_t> palette(Histogram histogram, int maxColors, double meanError = 0);

    explicit ColorQuantizer(std::vector<std::uint32_t> palette);
    // Index into the palette given to the constructor of the entry nearest to `rgb`
    // (squared RGB distance).
    int nearest(std::uint32_t rgb);
    // The same without the remembered answers (thread-safe; for callers with their own cache).
    int find(std::uint32_t rgb) const { return search(rgb & 0xFFFFFF); }
    const std::vector<std::uint32_t>& colors() const { return m_palette; }

    static int distance(std::uint32_t a, std::uint32_t b)
    {
        int dr = int(a >> 16 & 255) - int(b >> 16 & 255), dg = int(a >> 8 & 255) - int(b >> 8 & 255), db = int(a & 255) - int(b & 255);
        return dr * dr + dg * dg + db * db;
    }

private:
    int search(std::uint32_t rgb) const;

    std::vector<std::uint32_t> m_palette;
    // The palette sorted by green, with original indices, for a search that stops early.
    std::vector<std::pair<int, int>> m_byGreen; // green, original index
    // Remembered answers (open addressing on the colour).
    std::vector<std::uint32_t> m_cacheKeys;
    std::vector<std::int16_t> m_cacheValues;
    std::size_t m_cacheUsed = 0;
};

} // namespace kit
