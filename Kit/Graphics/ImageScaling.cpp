#include "Kit/Graphics/ImageScaling.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kit {

Bitmap scaleBitmap(const Bitmap& source, int width, int height)
{
    if (source.isEmpty() || width <= 0 || height <= 0)
        return {};
    Bitmap out = Bitmap::make(width, height);
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<unsigned char*>(source.pixels.data()), CAIRO_FORMAT_ARGB32,
        source.width, source.height, source.stride);
    cairo_surface_t* dst = cairo_image_surface_create_for_data(out.pixels.data(), CAIRO_FORMAT_ARGB32, width, height, out.stride);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(dst);
    cairo_surface_destroy(dst);
    cairo_surface_destroy(src);
    return ok ? out : Bitmap{};
}

namespace {

constexpr int kWeightBits = 12;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;

// Each of `to` cells over `from` source cells (to <= from): the first source cell it covers and
// the weights of the `most` cells from there, by the share of the cell each covers (summing to
// kWeightOne exactly, so a flat area stays flat).
struct AreaTaps {
    int most = 1;
    std::vector<int> first, count;
    std::vector<std::uint16_t> weights; // `most` a cell

    AreaTaps(int from, int to)
    {
        const double step = static_cast<double>(from) / to;
        most = static_cast<int>(std::ceil(step)) + 1;
        first.resize(static_cast<size_t>(to));
        count.resize(static_cast<size_t>(to));
        weights.assign(static_cast<size_t>(to) * most, 0);
        for (int i = 0; i < to; ++i) {
            const double a = i * step, b = std::min<double>(from, (i + 1) * step);
            const int begin = std::min(from - 1, static_cast<int>(std::floor(a)));
            first[i] = begin;
            std::uint16_t* w = &weights[static_cast<size_t>(i) * most];
            int sum = 0, largest = 0, k = 0;
            for (; k < most && begin + k < from; ++k) {
                const double overlap = std::min<double>(b, begin + k + 1) - std::max<double>(a, begin + k);
                if (overlap <= 0)
                    break;
                w[k] = static_cast<std::uint16_t>(std::lround(overlap / step * kWeightOne));
                sum += w[k];
                if (w[k] > w[largest])
                    largest = k;
            }
            count[i] = std::max(k, 1);
            w[largest] = static_cast<std::uint16_t>(w[largest] + static_cast<int>(kWeightOne) - sum);
        }
    }
};

// sums[i] += weight * row[i] for n values, in blocks of a fixed length the compiler turns into
// vector code (the arrays do not overlap).
void accumulate(std::uint32_t* __restrict sums, const std::uint8_t* __restrict row, std::uint32_t weight, size_t n)
{
    constexpr size_t block = 64;
    size_t i = 0;
    for (; i + block <= n; i += block)
        for (size_t j = 0; j < block; ++j)
            sums[i + j] += weight * row[i + j];
    for (; i < n; ++i)
        sums[i] += weight * row[i];
}

} // namespace

Bitmap shrinkBitmap(const Bitmap& source, int width, int height)
{
    if (source.isEmpty() || width <= 0 || height <= 0)
        return {};
    if (width > source.width || height > source.height)
        return scaleBitmap(source, width, height);
    const AreaTaps across(source.width, width), down(source.height, height);
    // Each output row: the source rows it covers averaged into one row of the source's width
    // (contiguous, so the compiler's vector code does most of it), then that row made narrow.
    const size_t wide = static_cast<size_t>(source.width) * 4;
    std::vector<std::uint32_t> sums(wide);
    std::vector<std::uint8_t> tall(wide);
    Bitmap out = Bitmap::make(width, height);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), kWeightOne / 2);
        const std::uint16_t* w = &down.weights[static_cast<size_t>(y) * down.most];
        for (int k = 0; k < down.count[y]; ++k) {
            accumulate(sums.data(), source.row(down.first[y] + k), w[k], wide);
        }
        for (size_t i = 0; i < wide; ++i)
            tall[i] = static_cast<std::uint8_t>(sums[i] >> kWeightBits);
        std::uint8_t* o = out.row(y);
        for (int x = 0; x < width; ++x, o += 4) {
            const std::uint8_t* p = tall.data() + static_cast<size_t>(across.first[x]) * 4;
            const std::uint16_t* v = &across.weights[static_cast<size_t>(x) * across.most];
            std::uint32_t b = kWeightOne / 2, g = kWeightOne / 2, r = kWeightOne / 2, a = kWeightOne / 2;
            for (int k = 0; k < across.count[x]; ++k, p += 4)
                b += v[k] * p[0], g += v[k] * p[1], r += v[k] * p[2], a += v[k] * p[3];
            o[0] = static_cast<std::uint8_t>(b >> kWeightBits), o[1] = static_cast<std::uint8_t>(g >> kWeightBits);
            o[2] = static_cast<std::uint8_t>(r >> kWeightBits), o[3] = static_cast<std::uint8_t>(a >> kWeightBits);
        }
    }
    return out;
}

} // namespace kit
