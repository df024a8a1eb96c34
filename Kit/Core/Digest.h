#pragma once

#include <string>
#include <string_view>

namespace kit {

// MD5 of bytes as 32 hexadecimal digits.
std::string md5Hex(std::string_view bytes, bool upperCase);

// The same digest of bytes given piece by piece, for text too large to hold whole.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void update(std::string_view bytes);
    // The digest of everything given so far; nothing may be given after.
    std::string hex(bool upperCase);

private:
    void* m_checksum; // GLib's checksum, kept out of this header
};

} // namespace kit
