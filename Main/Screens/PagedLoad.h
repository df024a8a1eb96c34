#pragma once

#include <cstdint>
#include <optional>

namespace mirel {

// The bookkeeping every list that loads page by page needs, in one place: which load is current
// (a generation token), whether a first page is out, and the gate that lets one further page out
// at a time.
//
//     auto token = m_load.startFirstPage();            // first load, pull-down, filter or order
//     request(..., kit::bindWeak(this, &Screen::pageReplied, token));  // nothing once the screen is gone
//
//     void Screen::pageReplied(PagedLoad::Token token, const Reply& reply)
//     {
//         if (!m_load.end(token)) return;              // a stale reply changes nothing
//         ...apply the page...
//     }
//
//     auto token = m_load.startFurtherPage();          // load-more
//     if (!token) return;                              // a first page or another page is out
//
// A first page supersedes everything before it: replies to older loads are stale, and a further
// page waits while a first page is out. A screen with two lists keeps one PagedLoad for each.
class PagedLoad {
public:
    using Token = std::uint64_t;

    // Starts a first page; every load before it becomes stale.
    Token startFirstPage()
    {
        m_firstPageOut = true;
        m_furtherPageOut = false;
        return ++m_generation;
    }

    // Starts a further page of the current load; nothing when a first page or another further
    // page is still out.
    std::optional<Token> startFurtherPage()
    {
        if (m_firstPageOut || m_furtherPageOut)
            return std::nullopt;
        m_furtherPageOut = true;
        return m_generation;
    }

    // Whether a reply (or a delayed step) of `token` may still change the list.
    bool isCurrent(Token token) const { return token == m_generation; }

    // Ends the load of `token`: answers whether it is current, in which case its reply is applied
    // and the gate opens again. A stale token changes nothing.
    bool end(Token token)
    {
        if (token != m_generation)
            return false;
        m_firstPageOut = false;
        m_furtherPageOut = false;
        return true;
    }

    // Makes every load still out stale without starting a new one (the list is reset or left).
    void cancel()
    {
        ++m_generation;
        m_firstPageOut = false;
        m_furtherPageOut = false;
    }

    bool isFirstPageOut() const { return m_firstPageOut; }
    bool isLoading() const { return m_firstPageOut || m_furtherPageOut; }

private:
    Token m_generation = 0;
    bool m_firstPageOut = false;
    bool m_furtherPageOut = false;
};

} // namespace mirel
