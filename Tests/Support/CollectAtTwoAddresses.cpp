/*
 * Drives one screen's picture line, through the callbacks of a CollectLine, from a first collect
 * to a repeat at another address, a reopened store and a removal. Each stage builds on what the
 * one before left in the store and the album, so their order matters. Fatal assertions stop the
 * run where a later stage would mean nothing. The screen's work finishes on the main run loop, so
 * the waits turn that loop instead of sleeping.
 */
#include "Support/CollectAtTwoAddresses.h"

#include "Kit/Core/RunLoop.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Support/BroughtBytes.h"
#include "Support/HudTexts.h"
#include "Support/PhotoLibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace mirel::test {

namespace {
bool told(const CollectLine& line, const std::string& text)
{
    auto view = line.messages();
    if (!view)
        return false;
    const auto texts = shownHudTexts(*view);
    return std::ranges::find(texts, text) != texts.end();
}
} // namespace

void checkCollectAtTwoAddresses(const CollectLine& line, const std::string& bytes)
{
    auto& store = SQLiteManager::shareSQLiteManager();
    auto& loop = kit::RunLoop::main();
    const std::string& first = line.addresses[0];
    const std::string& second = line.addresses[1];
    const std::string key = PictureKey::make(kit::test::pictureFileOf(bytes, first), ".gif");
    ASSERT_FALSE(key.empty());
    // Taken before the first collect and compared with twice, so the later check still expects
    // exactly one new file, not none.
    const auto album = kit::test::savedAlbumFiles();

    ASSERT_TRUE(line.show(0));
    ASSERT_EQ(line.label(), "收藏");
    line.collect();
    ASSERT_TRUE(loop.runUntil([&] { return kit::test::savedSince(album) == std::vector<std::string> {bytes}; }, 30)) << "saved once";
    ASSERT_TRUE(loop.runUntil([&] { return line.label() == "已收藏"; }, 10));
    EXPECT_FALSE(told(line, "已收藏")) << "a first collect is no repeat";
    const auto favourites = store.findAllMyFavoriteManager();
    ASSERT_TRUE(favourites);

    ASSERT_TRUE(line.show(1));
    EXPECT_EQ(line.label(), "收藏") << "an address the favourites never saw";
    EXPECT_TRUE(line.takesTaps());
    line.collect();
    ASSERT_TRUE(loop.runUntil([&] { return told(line, "已收藏"); }, 30)) << "the user is told it is a favourite already";
    // The message alone does not show that nothing more is being saved, so background work and the
    // loop get time to finish before the copies are counted.
    kit::waitForGlobalQueueIdle();
    loop.advance(0.5);
    EXPECT_EQ(kit::test::savedSince(album), std::vector<std::string> {bytes}) << "no second copy in the album";
    EXPECT_EQ(line.label(), "已收藏");
    EXPECT_FALSE(line.takesTaps());
    EXPECT_EQ(store.findAllMyFavoriteManager()->size(), favourites->size()) << "no second favourite";
    EXPECT_EQ(store.findMyFavoriteManager(key)->size(), 1u);
    for (const std::string& address : {first, second})
        EXPECT_TRUE(store.isFavouritePicture("", address)) << address;

    // Opened anew: the second address reads as collected by itself, with no key worked out.
    ASSERT_TRUE(store.initMyFavoriteDatabase());
    line.reopen();
    // Read after the reopening, so only keys made by showing the line can change the count.
    const long made = PictureKey::madeCount();
    ASSERT_TRUE(line.show(1));
    EXPECT_EQ(line.label(), "已收藏");
    EXPECT_FALSE(line.takesTaps());
    EXPECT_EQ(PictureKey::madeCount(), made) << "showing the line works no key out";

    // Let go: neither address is a favourite any more.
    ASSERT_TRUE(store.deleteMyFavoriteRowManager({first, key, nullptr}));
    // Both addresses are checked because the deletion names only the first one and the key.
    for (const int which : {0, 1}) {
        ASSERT_TRUE(line.show(which));
        EXPECT_EQ(line.label(), "收藏") << line.addresses[which];
    }
}

} // namespace mirel::test
