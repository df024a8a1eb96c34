#pragma once

#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"

#include <filesystem>

namespace mirel::test {

// A recorded outbox message read back as JSON; an unreadable file reads as null.
inline kit::Json readJson(const std::filesystem::path& path)
{
    auto text = kit::readFile(path);
    return text ? kit::parseJson(*text).value_or(kit::Json()) : kit::Json();
}

} // namespace mirel::test
