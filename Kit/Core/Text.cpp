/*
 * Turns text into other text without touching its input or keeping any state: percent coding,
 * UTF-8 walks, ASCII case, splitting, joining and printf-like formatting. The UTF-8 functions
 * share one decoder that steps over a bad byte singly, so they agree on where characters begin and
 * finish on any input. Case changes and trimming look at ASCII bytes alone and leave multi-byte
 * characters whole.
 */
#include "Kit/Core/Text.h"

#include <cstdio>

namespace kit {

// Works byte by byte, so a character outside ASCII becomes several escapes: "é" gives "%C3%A9". A
// plus sign is escaped too, which lets percentDecode, where a bare "+" is a space, give back the
// exact input.
std::string percentEncode(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, because a negative char shifted right would index before the start of `hex`.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// One pass, so decoded bytes are not decoded again: "%2541" gives "%41". An escape that is cut
// short or has a digit outside hexadecimal stays as written. The result can hold any byte, zero
// and invalid UTF-8 included.
std::string percentDecode(std::string_view text)
{
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = val(text[i + 1]), lo = val(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
    return out;
}

namespace {
// Decodes one code point at i; returns its length in bytes (1 for an invalid byte, cp = -1).
size_t decodeOne(std::string_view s, size_t i, int32_t& cp)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0 is one byte, 110 two, 1110 three, 11110 four.
    // Anything else, such as a continuation byte on its own, gives 0 and is invalid.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        cp = -1;
        return 1;
    }
    if (len == 1) {
        cp = c;
        return 1;
    }
    // Keeps the lead byte's payload bits: five for a length of 2, four for 3, three for 4. For C3
    // A9 that is 3, then (3 << 6) | 0x29 = 0xE9.
    int32_t v = c & (0x7f >> len);
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 2) {
            cp = -1;
            // Only the lead byte is passed over, so a good character that follows a broken one is
            // still found.
            return 1;
        }
        v = (v << 6) | (cc & 0x3f);
    }
    // The smallest code point each length may hold, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; UTF-16 surrogates are refused as well.
    static const int32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < minimum[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        cp = -1;
        return 1;
    }
    cp = v;
    return len;
}
} // namespace

// Code points from 0x10000 up take a surrogate pair, so two units. An invalid byte counts as one,
// the same as the U+FFFD that sanitizeUtf8 puts in its place.
std::size_t utf16Length(std::string_view utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        int32_t cp;
        i += decodeOne(utf8, i, cp);
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

// The longest start of the text that fits in `units`, never half of a pair: "a😀b" cut to 2 gives
// "a", as the emoji would bring the count to 3.
std::string utf16Prefix(std::string_view utf8, std::size_t units)
{
    size_t used = 0, i = 0;
    while (i < utf8.size()) {
        int32_t cp;
        size_t len = decodeOne(utf8, i, cp);
        size_t u = cp >= 0x10000 ? 2 : 1;
        if (used + u > units)
            break;
        used += u;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

// One entry for each code point, so a combining mark stands apart from its letter. An invalid byte
// is an entry of its own, and the entries joined give the input again.
std::vector<std::string> utf8Characters(std::string_view utf8)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < utf8.size();) {
        int32_t cp;
        size_t len = decodeOne(utf8, i, cp);
        out.emplace_back(utf8.substr(i, len));
        i += len;
    }
    return out;
}

bool isValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        int32_t cp;
        i += decodeOne(bytes, i, cp);
        if (cp < 0)
            return false;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        int32_t cp;
        size_t len = decodeOne(bytes, i, cp);
        // One U+FFFD for each bad byte: a three-byte character cut after two becomes two of them.
        // At three bytes each, the result can outgrow the reserve.
        if (cp < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(i, len));
        i += len;
    }
    return out;
}

std::string trimWhitespace(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    // Stops at `b`, so text of nothing but spaces gives an empty string.
    while (e > b && isSpace(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

namespace {
// Not std::tolower, whose answer depends on the locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
} // namespace

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Runs one step past the end to emit the last field. There is thus always at least one: ""
    // gives one empty string, and "a," gives "a" and "".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

// Each argument carries its own type, and the conversion letter only chooses how it is shown, so a
// mismatch converts or prints nothing instead of reading the wrong memory. Arguments are taken in
// order; a missing one prints nothing.
std::string formatText(std::string_view format, const std::vector<FormatArg>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        size_t j = i + 1;
        if (format[j] == '%') {
            out.push_back('%');
            i = j;
            continue;
        }
        // flags, width, precision
        std::string flagsAndWidth = "%";
        // Flags, width and precision are kept for snprintf. Length modifiers are dropped, as the
        // argument's real type decides the length.
        while (j < format.size() && std::string_view("-+ #0123456789.").find(format[j]) != std::string_view::npos)
            flagsAndWidth.push_back(format[j++]);
        // length modifiers
        while (j < format.size() && std::string_view("hlqzjt").find(format[j]) != std::string_view::npos)
            ++j;
        // The text ended inside a specifier: it is copied as it stands.
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        char conv = format[j];
        const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
        char buf[512];
        switch (conv) {
        case '@':
        // Width and precision are not applied here. Strings bypass `buf`, so its size does not
        // limit them.
        case 's':
            ++next;
            if (arg) {
                if (auto s = std::get_if<std::string>(arg))
                    out += *s;
                else if (auto n = std::get_if<std::int64_t>(arg))
                    out += std::to_string(*n);
                else if (auto d = std::get_if<double>(arg)) {
                    std::snprintf(buf, sizeof buf, "%g", *d);
                    out += buf;
                }
            }
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            // Counted before the type is looked at, so text given for a number prints nothing but
            // still uses up its place.
            ++next;
            if (arg) {
                std::int64_t v = 0;
                if (auto n = std::get_if<std::int64_t>(arg))
                    v = *n;
                else if (auto d = std::get_if<double>(arg))
                    v = static_cast<std::int64_t>(*d);
                else
                    break;
                // The value is a long long whatever the format said: "%05ld" with 42 becomes
                // "%05lld" and prints 00042.
                std::string f = flagsAndWidth + "ll" + (conv == 'i' ? 'd' : conv);
                std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long long>(v));
                out += buf;
            }
            break;
        case 'f':
        case 'g':
        case 'e':
            ++next;
            if (arg) {
                double v = 0;
                if (auto d = std::get_if<double>(arg))
                    v = *d;
                else if (auto n = std::get_if<std::int64_t>(arg))
                    v = static_cast<double>(*n);
                else
                    break;
                std::string f = flagsAndWidth + conv;
                std::snprintf(buf, sizeof buf, f.c_str(), v);
                out += buf;
            }
            break;
        default:
            // An unknown conversion is copied whole and takes no argument.
            out.append(format.substr(i, j - i + 1));
            break;
        }
        i = j;
    }
    return out;
}

} // namespace kit
