#pragma once

#include "Main/Model/EmojiFaceModel.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mirel {

// How the picture keyboard cuts the three local lists into pages of eight, and which list a
// page belongs to. Pure functions: the lists come in as picture addresses, newest first.
namespace KeyBoardPages {

inline constexpr std::size_t pageSize = 8;

// Whether the owner already holds a picture as chosen.
using IsChosen = std::function<bool(const std::string& imgUrl)>;

// The recently used list: the add tile first, then the pictures, eight tiles a page; an empty
// list still gives the page with the add tile.
EmojiFacePages recentPages(const std::vector<std::string>& urls, const IsChosen& isChosen = {});
// Favourites and made pictures: eight a page; an empty list gives no page.
EmojiFacePages listPages(const std::vector<std::string>& urls, const IsChosen& isChosen = {});

// The rows the keyboard shows per section for these page counts: a list without pages still
// shows one row (its note).
std::array<std::size_t, 3> rowCounts(std::size_t recentPages, std::size_t favoritePages, std::size_t madePages);
// The section (0 recent, 1 favourites, 2 made) of a page index counted over all rows.
int sectionForPage(std::size_t pageIndex, const std::array<std::size_t, 3>& rows);

} // namespace KeyBoardPages

} // namespace mirel
