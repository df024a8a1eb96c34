#pragma once

#include "Kit/Core/Json.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kit {

// Where the stand-in share libraries "send" to: each message becomes a JSON file in Outbox/
// under the app's home, with its pictures beside it, so a person can see what the app shared
// and tests can read it back.
class Outbox {
public:
    // A block of bytes that goes with a message: the picture, its thumbnail or preview.
    struct Attachment {
        std::string role;   // "picture", "thumb", "preview"; becomes part of the file name
        std::string bytes;
    };

    // Writes the attachments, then the message (so a reader who sees the message finds its
    // pictures complete). The message gets "service", "target", "sentAt" (seconds since 1970)
    // and, per attachment, "<role>File" with the file's name. Answers the message file's path.
    // service and target must be plain names (letters, digits, "-" and "_").
    static std::expected<std::filesystem::path, std::string> deliver(const std::string& service, const std::string& target,
        Json message, const std::vector<Attachment>& attachments = {});

    // The message files, oldest first.
    static std::vector<std::filesystem::path> messages();

    // File extension for picture bytes, from their signature: ".gif", ".png", ".jpg", else ".bin".
    static std::string extensionFor(const std::string& bytes);

    // What a person would see of picture bytes, read from their headers without decoding:
    // {"bytes": size, "format": "gif" | "png" | "jpg" | "bin"} and, when the header says so,
    // "width" and "height" in pixels and, for a GIF, "frames". Damaged bytes give what could be
    // read; nothing here reads past the end.
    static Json describePicture(const std::string& bytes);
};

} // namespace kit
