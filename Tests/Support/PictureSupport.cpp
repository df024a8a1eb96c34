/*
 * Builds test pictures and picture files, compares bitmaps, and measures playback and memory use.
 * Pictures start as a function of x and y that makeBitmap turns into premultiplied pixels; these
 * can then be given a limited palette, drawn on with cairo, or encoded by the kit, libpng or
 * libjpeg. Files that need exact or untrue headers are put together byte by byte or patched after
 * encoding. Sources are deterministic, so the same arguments give the same pixels on each run, and
 * the comparison functions read the pixel rows directly.
 */
#include "Support/PictureSupport.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ColorQuantizer.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelConversion.h"
#include "Kit/Graphics/PngCodec.h"

#include <cairo.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>

namespace kit::test {

// Needs the manual clock, since waiting between frames is done by advancing it. Each pass asks for
// a frame, lets the main loop run until decoding ends, then asks again at once so the newly
// decoded frame can be taken up before the clock moves.
long long playUntilPosition(AnimationPlayback& playback, long long position, int maxFrames)
{
    for (int i = 0; i < maxFrames && playback.position() < position; ++i) {
        playback.frame(Clock::now());
        // A decode that does not finish within the limit ends the loop, so the answer can fall
        // short of the position asked for.
        if (!RunLoop::main().runUntil([&] { return !playback.isDecoding(); }, 20))
            break;
        playback.frame(Clock::now());
        const double now = Clock::now(), next = playback.nextChange(now);
        // An infinite, NaN or already past change time still moves the clock by 0.02, so a pass
        // never leaves time standing still. With now at 5.0 and the next change at 5.1, it moves
        // by 0.1.
        Clock::advanceManual(std::isfinite(next) && next > now ? next - now : 0.02);
    }
    return playback.position();
}

std::uint32_t pixelAt(const Bitmap& bitmap, int x, int y)
{
    std::uint32_t v;
    // Copying the four bytes avoids an unaligned or wrongly typed read. Nothing checks x and y, so
    // they must lie inside the bitmap.
    std::memcpy(&v, bitmap.row(y) + static_cast<size_t>(x) * 4, 4);
    return v;
}

void setPixel(Bitmap& bitmap, int x, int y, std::uint32_t argb)
{
    std::memcpy(bitmap.row(y) + static_cast<size_t>(x) * 4, &argb, 4);
}

Bitmap makeBitmap(int width, int height, const std::function<std::uint32_t(int, int)>& fn)
{
    Bitmap b = Bitmap::make(width, height);
    // Calls fn row by row, left to right. photoLikeFrame relies on this order, because its noise
    // comes from a seed that changes with each call.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(b, x, y, fn(x, y));
    return b;
}

int maxChannelDifference(const Bitmap& a, const Bitmap& b)
{
    // Two bytes differ by at most 255, so 256 exceeds whatever tolerance a test could reasonably
    // set.
    if (a.width != b.width || a.height != b.height)
        return 256;
    int worst = 0;
    // Compares width * 4 bytes of a row, alpha included, and leaves out any padding up to the
    // stride.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width * 4; ++x)
            worst = std::max(worst, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return worst;
}

double psnr(const Bitmap& a, const Bitmap& b)
{
    // Zero is the lowest value the formula can give (every channel off by 255), so bitmaps of
    // different sizes fail a minimum check.
    if (a.width != b.width || a.height != b.height)
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double d = double(a.row(y)[x * 4 + c]) - double(b.row(y)[x * 4 + c]);
                sum += d * d;
            }
    // Averages over the three colour channels, leaving alpha out. If every channel is off by 1,
    // the mean is 1 and the result is about 48.1 dB.
    double mse = sum / (double(a.width) * a.height * 3);
    if (mse == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / mse);
}

Bitmap meanOfBlocks(const Bitmap& whole, int factor)
{
    // Rounds up so that a part block gets its own pixel: 5 columns with factor 2 give 3, the last
    // covering one source column.
    Bitmap out = Bitmap::make((whole.width + factor - 1) / factor, (whole.height + factor - 1) / factor);
    for (int oy = 0; oy < out.height; ++oy)
        for (int ox = 0; ox < out.width; ++ox)
            for (int c = 0; c < 4; ++c) {
                std::uint32_t sum = 0, count = 0;
                for (int y = oy * factor; y < std::min(whole.height, (oy + 1) * factor); ++y)
                    for (int x = ox * factor; x < std::min(whole.width, (ox + 1) * factor); ++x, ++count)
                        sum += whole.row(y)[x * 4 + c];
                // Divides by the pixels really summed, not factor * factor, so edge blocks are not
                // darkened. Adding half the count rounds to nearest: a sum of 7 over 4 pixels
                // gives (7 + 2) / 4 = 2.
                out.row(oy)[ox * 4 + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
            }
    return out;
}

Bitmap photoLikeFrame(int width, int height, int t)
{
    // The seed starts the same for every t, so the noise pattern stays put between frames while
    // the glow and the waves move.
    std::uint32_t seed = 12345;
    return makeBitmap(width, height, [&](int x, int y) {
        seed = seed * 1103515245u + 12345u;
        // The remainder 0 to 6, less 3, gives noise from -3 to 3, added alike to all three
        // channels.
        int noise = static_cast<int>((seed >> 16) % 7) - 3;
        double fx = x / double(width), fy = y / double(height);
        double cx = 0.3 + 0.4 * std::sin(t * 0.2), cy = 0.5 + 0.3 * std::cos(t * 0.15);
        double d = std::hypot(fx - cx, fy - cy);
        int r = static_cast<int>(200 * fx + 40 * std::sin(fy * 6 + t * 0.1)) + noise;
        int g = static_cast<int>(160 * fy + 60 * std::exp(-d * d * 20)) + noise;
        int b = static_cast<int>(120 + 100 * std::sin((fx + fy) * 3 + t * 0.05)) + noise;
        // Sums can fall below zero, as red does near the left edge; unclamped, a negative value
        // would spill into the neighbouring channels when shifted.
        auto clamp = [](int v) { return static_cast<std::uint32_t>(std::max(0, std::min(255, v))); };
        return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
    });
}

Bitmap limitColors(const Bitmap& source, int colors)
{
    std::map<std::uint32_t, std::uint32_t> counts;
    // Drops alpha, so pixels of one colour count together whatever their opacity; the result is
    // written fully opaque.
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            ++counts[pixelAt(source, x, y) & 0xFFFFFF];
    ColorQuantizer quantizer(ColorQuantizer::palette({counts.begin(), counts.end()}, colors));
    return makeBitmap(source.width, source.height, [&](int x, int y) {
        return 0xFF000000u | quantizer.colors()[static_cast<size_t>(quantizer.nearest(pixelAt(source, x, y)))];
    });
}

std::vector<Bitmap> captionedGifFrames(int width, int height, int count, int templateColors)
{
    std::vector<Bitmap> frames;
    for (int t = 0; t < count; ++t) {
        // The palette is limited before the strokes are drawn, so black, white and their
        // antialiased edges can add colours beyond templateColors.
        Bitmap frame = limitColors(photoLikeFrame(width, height, t), templateColors);
        // Letter-like strokes along the bottom: white, outlined in black, antialiased.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(frame.pixels.data(), CAIRO_FORMAT_ARGB32, frame.width, frame.height, frame.stride);
        cairo_t* cr = cairo_create(surface);
        const double size = height / 8.0, base = height * 0.9;
        // Even strokes are open peaks and odd ones circles, all gathered in a single path. A
        // height of 80 gives strokes 10 high standing on y = 72.
        for (int i = 0; i < 8; ++i) {
            const double x = width * 0.1 + i * size * 1.05;
            // Without a new sub-path, cairo_arc would draw a line from the end of the previous
            // stroke to the start of the circle.
            cairo_new_sub_path(cr);
            if (i % 2)
                cairo_arc(cr, x + size / 2, base - size / 2, size / 2.5, 0, 6.2832);
            else {
                cairo_move_to(cr, x, base);
                cairo_line_to(cr, x + size * 0.45, base - size);
                cairo_line_to(cr, x + size * 0.9, base);
            }
        }
        cairo_set_line_width(cr, size / 4);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Keeps the path for the second, thinner white stroke. At size 18 the black line is 4.5
        // wide and the white 2, leaving 1.25 of black on each side.
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, size / 9);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_stroke(cr);
        cairo_destroy(cr);
        // The surface draws straight into the frame's own pixels, so it has to be finished with
        // them before the frame is moved into the list.
        cairo_surface_destroy(surface);
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::string withExifOrientation(const std::string& jpeg, int orientation)
{
    // APP1 "Exif", big-endian TIFF, one IFD entry: Orientation (0x0112), SHORT, count 1.
    const unsigned char app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0,
        static_cast<unsigned char>(orientation), 0, 0, 0, 0, 0, 0};
    // The block goes right after the two-byte start marker, so the input must begin with one. The
    // declared length 0x22 is 34: the 36 bytes of the array less the marker's two.
    return jpeg.substr(0, 2) + std::string(reinterpret_cast<const char*>(app1), sizeof app1) + jpeg.substr(2);
}

std::string plainPng(int width, int height, std::uint32_t colour)
{
    return *PngCodec::encode(makeBitmap(width, height, [&](int, int) { return colour; }));
}

std::string plainJpeg(int width, int height, std::uint32_t rgb)
{
    std::string out;
    // The encoder hands its bytes to this callback, which appends to `out` by reference, so `out`
    // has to outlive the encoder's last call.
    auto encoder = JpegCodec::RowEncoder::start(width, height, 0.8, [&](std::string_view bytes) { out.append(bytes); });
    if (!encoder)
        return {};
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (std::size_t i = 0; i < row.size(); i += 4) {
        // Bytes run blue, green, red: 0x2266AA is stored as AA 66 22 FF. One row serves for the
        // whole height.
        row[i] = static_cast<std::uint8_t>(rgb), row[i + 1] = static_cast<std::uint8_t>(rgb >> 8), row[i + 2] = static_cast<std::uint8_t>(rgb >> 16);
        row[i + 3] = 0xFF;
    }
    for (int y = 0; y < height; ++y)
        if (!(*encoder)->writeRow(row.data()))
            return {};
    // Finishing comes before `out` is read, as closing bytes may still be appended. Failure at any
    // step gives an empty string, never a partial file.
    return (*encoder)->finish() ? out : std::string();
}

std::string progressiveJpegOfScans(int scans)
{
    auto segment = [](unsigned char marker, const std::string& body) {
        // A JPEG segment's length counts its own two bytes but not the marker: the 65-byte
        // quantisation body is declared as 67.
        const std::size_t length = body.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
    };
    std::string jpeg = "\xFF\xD8";
    jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')); // quantisation table 0: all ones
    jpeg += segment(0xC2, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9)); // progressive, 8 x 8, one component
    // Huffman tables DC 0 and AC 0, each a single code of one bit: "no difference" and "end of band".
    const std::string oneCode = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
    jpeg += segment(0xC4, '\x00' + oneCode);
    jpeg += segment(0xC4, '\x10' + oneCode);
    // Each scan: component 1 with tables 0, its band (start, end) and no successive approximation;
    // its data the one code, padded with ones.
    jpeg += segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6)) + "\x7F";
    // Starts at 1 because the DC scan is already written: 1000 scans mean that one and 999 AC
    // scans, each adding 11 bytes.
    for (int i = 1; i < scans; ++i)
        jpeg += segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6)) + "\x7F";
    return jpeg + "\xFF\xD9";
}

std::string gifDeclaring(int screenWidth, int screenHeight, int frames, int frameWidth, int frameHeight)
{
    // GIF stores its 16-bit numbers low byte first: 300 becomes 2C 01. Values above 65535 lose
    // their high bits.
    auto le = [](int v) { return std::string {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    // A two-colour global palette (black, white), then each frame: its descriptor and the data of
    // one pixel (minimum code size 2: a clear code, index 0, the end code).
    std::string gif = "GIF89a" + le(screenWidth) + le(screenHeight) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    // The pixel's three codes are 3 bits wide, packed from the low end: 4 + (0 << 3) + (5 << 6) =
    // 0x144, stored as 44 01. Each frame takes 15 bytes, so a file of one frame is 35 bytes long.
    for (int i = 0; i < frames; ++i)
        gif += std::string("\x2C", 1) + le(0) + le(0) + le(frameWidth) + le(frameHeight) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    return gif + ";";
}

std::string ordinaryGif(int width, int height, std::uint32_t left, std::uint32_t right, int frames, int screenWidth, int screenHeight)
{
    std::string out;
    // giflib takes a returned count smaller than the length as a failed write, so the full length
    // is answered.
    auto append = [](GifFileType* gif, const GifByteType* bytes, int length) {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        return length;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    auto colour = [](std::uint32_t rgb) { return GifColorType {static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8), static_cast<GifByteType>(rgb)}; };
    GifColorType colours[4] = {colour(left), colour(right), {255, 255, 255}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // The version has to be set before the screen descriptor, because putting that descriptor
    // writes the file's signature.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenWidth > 0 ? screenWidth : width, screenHeight > 0 ? screenHeight : height, 2, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // An odd width gives its spare column to the right half: with 5 columns, 0 and 1 are left and
    // 2 to 4 right.
    for (int x = 0; x < width; ++x)
        line[static_cast<size_t>(x)] = x < width / 2 ? 0 : 1;
    for (int y = 0; y < height; ++y)
        EGifPutLine(gif, line.data(), width);
    std::vector<GifPixelType> patch(16 * 16, 2);
    for (int f = 1; f < frames; ++f) {
        EGifPutImageDesc(gif, 0, 0, 16, 16, false, nullptr);
        for (int y = 0; y < 16; ++y)
            EGifPutLine(gif, patch.data() + y * 16, 16);
    }
    // Closing writes the trailer, so `out` is complete only afterwards. giflib made its own copy
    // of the colour map, which is why ours is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::string interlacedPng(const Bitmap& bitmap)
{
    // PNG stores colour not multiplied by alpha, while bitmaps hold it premultiplied.
    std::vector<std::uint8_t> straight = straightBgraFromBitmap(bitmap);
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error jumps back here, and the caller gets an empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep data, size_t length) { static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length); },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(png);
    png_write_info(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(bitmap.height));
    // The converted pixels are packed at width * 4 bytes a row, so the bitmap's stride does not
    // apply.
    for (int y = 0; y < bitmap.height; ++y)
        rows[static_cast<size_t>(y)] = straight.data() + static_cast<size_t>(y) * bitmap.width * 4;
    // Adam7 goes over the picture in seven passes, so all the rows must be at hand together.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string progressiveJpeg(const Bitmap& bitmap, int quality, bool fullChroma)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err); // a test's own bitmap: the library's errors end the test program
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.width);
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.height);
    cinfo.input_components = 4;
    // The fourth byte is ignored, so alpha is lost. This must be set before jpeg_set_defaults,
    // which picks the file's colour space from it.
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Component 0 is luma and the chroma components stay at 1 x 1, so 2 x 2 here halves chroma
    // both ways.
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = fullChroma ? 1 : 2;
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.row(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The library allocated this buffer with malloc and leaves freeing it to the caller; its final
    // size is known once compression has finished.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

std::string pictureDeclaring(std::string bytes, std::uint32_t width, std::uint32_t height)
{
    auto put = [&](size_t at, std::uint32_t v, int count) {
        // Writes the highest byte first, as both formats do. A count of 2 keeps only the low 16
        // bits, so 70000 would be declared as 4464 in a JPEG.
        for (int i = 0; i < count; ++i)
            bytes[at + i] = static_cast<char>(v >> (8 * (count - 1 - i)));
    };
    if (bytes.size() > 33 && bytes.compare(1, 3, "PNG") == 0) {
        put(16, width, 4);
        put(20, height, 4);
        // Computed after both sizes are in place. The checksum covers the chunk's type and its 13
        // data bytes, 17 in all from offset 12.
        put(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17)), 4);
        return bytes;
    }
    size_t sof = bytes.find("\xFF\xC0");
    if (sof == std::string::npos)
        sof = bytes.find("\xFF\xC2");
    // After the marker come two length bytes and one precision byte, then height before width.
    // Bytes with no frame header found are returned unchanged.
    if (sof != std::string::npos && sof + 9 <= bytes.size()) {
        put(sof + 5, height, 2);
        put(sof + 7, width, 2);
    }
    return bytes;
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:"), -1 when it cannot be read.
std::int64_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel reports these fields in kB: "VmRSS: 2048 kB" gives 2097152.
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::strtoll(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
    return -1;
}

} // namespace
#endif

std::optional<std::int64_t> peakResidentGrowth(const std::function<void()>& work)
{
#if defined(__SANITIZE_ADDRESS__)
    // The work still runs, so whatever the test checks inside it is not skipped.
    work();
    return std::nullopt;
#else
    {
        // The temporary stream closes at the end of the statement, so the reset reaches the kernel
        // before the readings below.
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    }
    const std::int64_t before = statusBytes("VmRSS:");
    const std::int64_t peakBefore = statusBytes("VmHWM:");
    // A peak that was not reset stays above what is resident now (by more than a few pages).
    const bool reset = before > 0 && peakBefore >= 0 && peakBefore - before < (1 << 20);
    work();
    const std::int64_t peak = statusBytes("VmHWM:");
    if (!reset || peak < 0)
        return std::nullopt;
    // Counts from the resident size, not the earlier peak, so up to 1 MiB of accepted slack can
    // appear in the result. Memory freed before `work` ended still counts.
    return peak - before;
#endif
}

} // namespace kit::test
