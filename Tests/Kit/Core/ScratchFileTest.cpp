#include "Kit/Core/ScratchFile.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

using namespace kit;

namespace {

// A scattered read is a plain read cut into pieces: each piece holds the bytes a read into one
// buffer would hold at its place, whatever the pieces' sizes (none at all, a byte, long runs),
// however many (more than one call of the system takes), and where they reach past what was
// written, zeros.
TEST(ScratchFileTest, AScatteredReadHoldsWhatAPlainReadHolds)
{
    // The default folder is the home's caches: a home of the test's own, never the user's.
    const kit::test::TemporaryHome home;
    auto file = ScratchFile::create({});
    ASSERT_TRUE(file) << file.error();
    std::vector<std::uint8_t> written(10000);
    std::iota(written.begin(), written.end(), std::uint8_t {1});
    ASSERT_TRUE(file->write(0, written.data(), written.size()));
    struct Case {
        std::string what;
        std::uint64_t offset;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"one piece", 17, {300}},
        {"pieces of many sizes, some empty", 5, {0, 1, 7, 0, 512, 3, 0}},
        {"more pieces than a call takes", 0, std::vector<std::size_t>(3000, 3)},
        {"past the end in a piece", 9990, {4, 20, 6}},
        {"wholly past the end", 12000, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t total = std::accumulate(c.sizes.begin(), c.sizes.end(), std::size_t {0});
        std::vector<std::uint8_t> plain(total);
        ASSERT_TRUE(file->read(c.offset, plain.data(), plain.size()));
        // The pieces apart in memory, with untouched bytes between them.
        std::vector<std::uint8_t> memory(total + 2 * c.sizes.size() + 2, 0xEE);
        std::vector<iovec> pieces;
        std::size_t at = 1;
        for (std::size_t size : c.sizes) {
            pieces.push_back(iovec {&memory[at], size});
            at += size + 2;
        }
        ASSERT_TRUE(file->read(c.offset, pieces));
        std::vector<std::uint8_t> gathered, expectedMemory(memory.size(), 0xEE);
        at = 1;
        for (std::size_t size : c.sizes) {
            gathered.insert(gathered.end(), memory.begin() + static_cast<std::ptrdiff_t>(at), memory.begin() + static_cast<std::ptrdiff_t>(at + size));
            std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(gathered.size() - size), size, expectedMemory.begin() + static_cast<std::ptrdiff_t>(at));
            at += size + 2;
        }
        EXPECT_EQ(gathered, plain);
        EXPECT_EQ(memory, expectedMemory) << "nothing between the pieces is written";
        if (c.offset + total > written.size()) {
            EXPECT_EQ(plain.back(), 0) << "never written: zeros";
        }
    }
}

} // namespace
