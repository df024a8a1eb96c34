/*
 * Turns bytes into hexadecimal and Base64 text, and Base64 text back into bytes. Encoding and
 * decoding share one alphabet: the encoder indexes it directly, while the decoder uses a reverse
 * table built from it at compile time, so the two cannot drift apart. Decoding checks the whole
 * text before producing any output.
 */
#include "Main/Support/NSDataEncoding.h"

#include <array>

namespace mirel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decodeTable()
{
    // Entries outside the alphabet stay at -1, which is how the decoder recognises a bad
    // character; "=" is among them.
    std::array<int, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

} // namespace

std::string NSDataEncoding::hexString(std::string_view data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string NSDataEncoding::base64String(std::string_view data)
{
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8 | static_cast<unsigned char>(data[i + 2]);
        out += {kAlphabet[v >> 18], kAlphabet[v >> 12 & 63], kAlphabet[v >> 6 & 63], kAlphabet[v & 63]};
    }
    if (data.size() - i == 1) {
        // The missing bytes count as zero bits: "M" (77) gives indexes 19 and 16, so "TQ==".
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        out += {kAlphabet[v >> 18], kAlphabet[v >> 12 & 63], '=', '='};
    } else if (data.size() - i == 2) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8;
        out += {kAlphabet[v >> 18], kAlphabet[v >> 12 & 63], kAlphabet[v >> 6 & 63], '='};
    }
    return out;
}

std::string NSDataEncoding::dataWithBase64String(std::string_view text)
{
    static constexpr std::array<int, 256> table = decodeTable();
    // Rejecting short texts here also keeps the size() - 2 lookup below in range.
    if (text.empty() || text.size() % 4 != 0)
        return {};
    size_t padding = 0;
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    const size_t body = text.size() - padding;
    // An "=" left inside the body fails here too, so "A===" gives nothing.
    for (size_t i = 0; i < body; ++i)
        if (table[static_cast<unsigned char>(text[i])] < 0)
            return {};
    std::string out;
    out.reserve(text.size() / 4 * 3 - padding);
    unsigned v = 0;
    int bits = 0;
    for (size_t i = 0; i < body; ++i) {
        // Old high bits may fall off the top of v, as only the low `bits` bits are still unread.
        // "TWE=" reads 19 and 22, giving 12 bits and the byte 77 ("M"); then 4 makes 10 bits and
        // the byte 97 ("a"), and the last 2 bits are dropped.
        v = (v << 6) | static_cast<unsigned>(table[static_cast<unsigned char>(text[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>(v >> bits & 0xFF));
        }
    }
    return out;
}

} // namespace mirel
