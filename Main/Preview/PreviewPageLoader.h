#pragma once

#include "Main/Network/ServerReply.h"
#include "Main/Preview/PreviewRows.h"
#include "Main/Screens/PagedLoad.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mirel {

// The further pages of the list a viewer pages through, for each place a list can come from:
// the new-pictures feed ("news/"), a theme's picture wall, a discussion or picture request (its comment pages), a duel
// thread (its reply pages, in either order). It asks the server and hands each current page on
// as rows with where they go; a page of a load that a newer first page superseded is dropped.
// It knows nothing of the screen, so it can be driven and watched on its own.
class PreviewPageLoader : public std::enable_shared_from_this<PreviewPageLoader> {
public:
    // Where the rows come from (the viewer tells it by its flags).
    enum class Source { Feed, Wall, Local, Discussion, PictureRequest, Duel };
    // Where a page's rows go in the list.
    enum class Placement { Replace, Append, Front };

    struct Origin {
        Source source = Source::Duel;
        std::int64_t topicId = 0;    // discussion and picture request
        std::int64_t themeId = 0;    // every thread, and the wall
        std::int64_t postListId = 0; // duel thread
        std::int64_t timeOrHot = 0;  // the picture request's order
        bool turn = false;           // the duel thread's order: newest first
    };

    PreviewPageLoader(Origin origin, std::int64_t lastId);

    // A current page (rows in the order they come; the list takes out pictures it holds).
    std::function<void(Placement placement, PreviewList rows)> onRows;
    // What to tell the user (a failure, the end of the list).
    std::function<void(const std::string& text)> onMessage;

    // The user pulled past the first or the last picture: the source and order decide whether
    // that asks for a first page or the page after the cursor.
    void pullPastFirst();
    void pullPastLast();
    void loadFirstPage();
    void loadFurtherPage();

    // The paging cursor: 0 before the first page, negative once the list's end was reached.
    std::int64_t lastId() const { return m_lastId; }
    const PagedLoad& load() const { return m_load; }
    const Origin& origin() const { return m_origin; }

    static constexpr const char* serverErrorText = "抱歉，服务器出错啦!";
    static constexpr const char* noNewerText = "没有更新的内容了";
    static constexpr const char* feedOfflineText = "获取新图失败：没有网络！";
    static constexpr const char* feedEmptyText = "抱歉没数据啦!";
    static constexpr const char* threadFailedText = "获取帖子内容失败";

private:
    void requestFeed(PagedLoad::Token token, std::int64_t cursor);
    void feedReplied(PagedLoad::Token token, bool first, const ReplyResult& result);
    void requestWall(PagedLoad::Token token, std::int64_t cursor);
    void requestDiscussion(PagedLoad::Token token, bool first);
    void discussionReplied(PagedLoad::Token token, bool first, bool success, std::int64_t cursor, PreviewList rows);
    void requestDuel(PagedLoad::Token token, bool first);
    void duelReplied(PagedLoad::Token token, bool first, bool success, std::int64_t cursor, const kit::Json& reply, PreviewList rows);
    void hand(Placement placement, PreviewList rows);
    void say(const std::string& text);

    Origin m_origin;
    std::int64_t m_lastId = 0;
    PagedLoad m_load;
};

} // namespace mirel
