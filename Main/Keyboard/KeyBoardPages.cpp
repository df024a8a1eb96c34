/*
 * Turns lists of picture addresses into tile models, cuts the tiles into pages, and maps a running
 * page number back to its list. It keeps no state, so the same input gives equal pages.
 */
#include "Main/Keyboard/KeyBoardPages.h"

#include <algorithm>

namespace mirel::KeyBoardPages {

namespace {
EmojiFaceModelPtr pictureTile(const std::string& url, const IsChosen& isChosen)
{
    auto tile = std::make_shared<EmojiFaceModel>();
    tile->imgUrl = url;
    // The flag is inverted: true hides the check mark. Without an isChosen function no picture
    // counts as chosen.
    tile->selectViewHide = !(isChosen && isChosen(url));
    return tile;
}

EmojiFacePages cutIntoPages(EmojiFacePage tiles)
{
    EmojiFacePages pages;
    // 17 tiles give pages of 8, 8 and 1; no tiles give no page.
    for (std::size_t i = 0; i < tiles.size(); i += pageSize)
        pages.emplace_back(tiles.begin() + static_cast<std::ptrdiff_t>(i),
            tiles.begin() + static_cast<std::ptrdiff_t>(std::min(tiles.size(), i + pageSize)));
    return pages;
}
} // namespace

EmojiFacePages recentPages(const std::vector<std::string>& urls, const IsChosen& isChosen)
{
    EmojiFacePage tiles;
    auto add = std::make_shared<EmojiFaceModel>();
    add->addLocalPhoto = EmojiFaceModel::addTileMarker;
    add->selectViewHide = true;
    // The add tile takes a place on the first page, so eight pictures already need two pages.
    tiles.push_back(add);
    for (const auto& url : urls)
        tiles.push_back(pictureTile(url, isChosen));
    return cutIntoPages(std::move(tiles));
}

EmojiFacePages listPages(const std::vector<std::string>& urls, const IsChosen& isChosen)
{
    EmojiFacePage tiles;
    for (const auto& url : urls)
        tiles.push_back(pictureTile(url, isChosen));
    return cutIntoPages(std::move(tiles));
}

std::array<std::size_t, 3> rowCounts(std::size_t recent, std::size_t favorite, std::size_t made)
{
    return {std::max<std::size_t>(1, recent), std::max<std::size_t>(1, favorite), std::max<std::size_t>(1, made)};
}

int sectionForPage(std::size_t pageIndex, const std::array<std::size_t, 3>& rows)
{
    // With rows {2, 1, 3}, pages 0 and 1 give 0, page 2 gives 1, and everything from 3 on gives 2.
    if (pageIndex < rows[0])
        return 0;
    if (pageIndex < rows[0] + rows[1])
        return 1;
    return 2;
}

} // namespace mirel::KeyBoardPages
