/*
 * Encodes a described GIF into an in-memory string through giflib's streaming encoder. The output
 * goes through a callback into a local string, so no file is touched. Blocks come out in call
 * order: screen header, optional loop block, then for each frame its graphics control, descriptor
 * and pixel rows.
 */
#include "GifTestFile.h"

#include <gif_lib.h>

#include <stdexcept>

namespace kit::test {

namespace {

int append(GifFileType* gif, const GifByteType* bytes, int length)
{
    // UserData is the string handed to EGifOpen; returning the full length tells giflib the write
    // succeeded.
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return length;
}

ColorMapObject* makeMap(const std::vector<std::uint32_t>& colors)
{
    if (colors.empty())
        return nullptr;
    // GIF colour tables hold a power of two entries, at least 2, so 5 colours give a table of 8
    // whose last three are black.
    int size = 2;
    while (size < static_cast<int>(colors.size()))
        size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    for (int i = 0; i < size; ++i) {
        std::uint32_t c = i < static_cast<int>(colors.size()) ? colors[static_cast<size_t>(i)] : 0;
        map->Colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
    }
    return map;
}

} // namespace

std::string GifTestFile::write() const
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = makeMap(globalPalette);
    EGifPutScreenDesc(gif, width, height, 8, backgroundIndex, global);
    // giflib keeps its own copy of the map, so this one is freed here.
    if (global)
        GifFreeMapObject(global);
    if (loopCount >= 0) {
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The count is little-endian: 300 becomes 44, 1. Zero means loop forever.
        const GifByteType block[] = {1, static_cast<GifByteType>(loopCount & 255), static_cast<GifByteType>(loopCount >> 8)};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, sizeof app, app);
        EGifPutExtensionBlock(gif, sizeof block, block);
        EGifPutExtensionTrailer(gif);
    }
    for (const auto& f : frames) {
        GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparentIndex};
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        ColorMapObject* local = makeMap(f.localPalette);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        if (local)
            GifFreeMapObject(local);
        std::vector<int> rows;
        if (f.interlaced) {
            // giflib writes lines in the order given, so interlacing is done here: height 10 gives
            // 0 8, 4, 2 6, 1 3 5 7 9.
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass])
                    rows.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                rows.push_back(y);
        }
        for (int y : rows)
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data()) + static_cast<size_t>(y) * f.width, f.width);
    }
    // Closing writes the trailer byte, so the string is complete only after this.
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        throw std::runtime_error("could not write the test GIF");
    return out;
}

} // namespace kit::test
