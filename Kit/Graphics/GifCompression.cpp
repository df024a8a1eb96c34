#include "Kit/Graphics/GifEncoding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit::gif_encoding {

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

namespace {

int paletteBits(const FrameWork& work)
{
    int bits = 1;
    while ((1 << bits) < static_cast<int>(work.palette.size()) + 1)
        ++bits;
    return bits;
}

void putWord(std::string& out, int v)
{
    out.push_back(static_cast<char>(v & 255));
    out.push_back(static_cast<char>(v >> 8 & 255));
}

} // namespace

void compress(FrameWork& work, int width)
{
    const int w = work.rect.x1 - work.rect.x0 + 1, h = work.rect.y1 - work.rect.y0 + 1;
    const auto transparent = static_cast<std::uint8_t>(work.palette.size());
    thread_local LzwEncoder encoder; // kept: fresh pages are slow to fault in
    work.lzw = encoder.encode(work.index.data() + static_cast<size_t>(work.rect.y0) * width + work.rect.x0, static_cast<size_t>(width), w, h,
        transparent, std::max(2, paletteBits(work)));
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

} // namespace kit::gif_encoding
