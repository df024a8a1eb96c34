/*
 * Fetches pages of pictures for a viewer from the source named in its origin, and hands them on as
 * rows with a placement. A pull at either end becomes a first-page or further-page load, which
 * takes a token from m_load and sends the request for that source. The reply handlers give the
 * token back first and drop a superseded reply before it can touch the cursor. A page that is
 * accepted updates m_lastId and then goes out through onRows, while failures and the end of a list
 * go out through onMessage. Requests are bound weakly, so a pending one doesn't keep the loader
 * alive.
 */
#include "Main/Preview/PreviewPageLoader.h"

#include "Kit/Core/Weak.h"
#include "Main/Network/CSNetWokingConnect.h"
#include "Main/Network/DuelingDetailModel.h"
#include "Main/Network/DuelingDetailRequestNetwork.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"

namespace mirel {

// The starting cursor comes from the caller, so a further page can continue a list that was loaded
// elsewhere. A negative one means that list is already at its end.
PreviewPageLoader::PreviewPageLoader(Origin origin, std::int64_t lastId)
    : m_origin(origin)
    , m_lastId(lastId)
{
}

// The reply handlers store the new cursor before calling this, so a handler that reads lastId()
// sees the value belonging to the rows it receives.
void PreviewPageLoader::hand(Placement placement, PreviewList rows)
{
    if (onRows)
        onRows(placement, std::move(rows));
}

void PreviewPageLoader::say(const std::string& text)
{
    if (onMessage)
        onMessage(text);
}

void PreviewPageLoader::pullPastFirst()
{
    // A duel thread shown newest first has its older pictures before the first one.
    if (m_origin.source == Source::Duel && m_origin.turn)
        loadFurtherPage();
    else
        loadFirstPage();
}

// The mirror of pullPastFirst(): for a duel with turn set, the end of the list asks for the first
// page again, which replaces the rows. Other sources that page ask for what follows the cursor.
void PreviewPageLoader::pullPastLast()
{
    if (m_origin.source == Source::Duel && m_origin.turn)
        loadFirstPage();
    else
        loadFurtherPage();
}

void PreviewPageLoader::loadFirstPage()
{
    switch (m_origin.source) {
    case Source::Local:
        return; // a local list is whole
    case Source::Feed:
        requestFeed(m_load.startFirstPage(), 0);
        return;
    case Source::Wall:
        requestWall(m_load.startFirstPage(), 0);
        return;
    case Source::Discussion:
    case Source::PictureRequest:
        // Cleared before the request goes out, so an earlier end mark is gone even if this load
        // fails. The feed, wall and duel keep their old cursor until a page is accepted.
        m_lastId = 0;
        requestDiscussion(m_load.startFirstPage(), true);
        return;
    case Source::Duel:
        requestDuel(m_load.startFirstPage(), true);
        return;
    }
}

void PreviewPageLoader::loadFurtherPage()
{
    if (m_origin.source == Source::Local)
        return;
    // Tested before a token is taken, so reaching the end leaves m_load untouched.
    if (m_lastId < 0) {
        // The list's end was reached: no further page exists to ask for.
        say(noNewerText);
        return;
    }
    // A feed or wall without a cursor yet asks for its first page.
    if ((m_origin.source == Source::Feed || m_origin.source == Source::Wall) && m_lastId == 0) {
        // requestFeed() and requestWall() read cursor 0 as a first page, whose rows replace the
        // list, so the load must carry a first-page token too. This is also why the wall marks its
        // end with -1: a stored 0 would lead here and start over.
        loadFirstPage();
        return;
    }
    auto token = m_load.startFurtherPage();
    if (!token)
        return; // one page at a time, and none while a first page is out
    switch (m_origin.source) {
    case Source::Feed: requestFeed(*token, m_lastId); break;
    case Source::Wall: requestWall(*token, m_lastId); break;
    case Source::Discussion:
    case Source::PictureRequest: requestDiscussion(*token, false); break;
    case Source::Duel: requestDuel(*token, false); break;
    case Source::Local: break;
    }
}

// MARK: The feed

void PreviewPageLoader::requestFeed(PagedLoad::Token token, std::int64_t cursor)
{
    // Cursor 0 sends no last_id and makes the rows replace the list; another value, say 120, is
    // sent as last_id and makes them append.
    const bool first = cursor == 0;
    Params params;
    if (!first)
        params["last_id"] = cursor;
    CSNetWokingConnect::requestWithURLForHeader("news/", std::move(params), "GET", LoginModel::storedTicket(),
        // An unreadable reply counts as the server's error, as a reply without "rt" does.
        kit::bindWeak(weak_from_this(), [token, first](PreviewPageLoader& self, const std::optional<kit::Json>& reply) {
            self.feedReplied(token, first, ReplyResult(reply.value_or(kit::Json::object())));
        }),
        kit::bindWeak(weak_from_this(), [token, first](PreviewPageLoader& self, const NetError& error) {
            self.feedReplied(token, first, ReplyResult(error));
        }));
}

void PreviewPageLoader::feedReplied(PagedLoad::Token token, bool first, const ReplyResult& result)
{
    if (!m_load.end(token))
        return; // a first page was asked for since: this reply describes a list that is gone
    if (!ReplyReader::isSuccess(result)) {
        say(ReplyReader::failureMessage(result, feedOfflineText, serverErrorText));
        return;
    }
    PreviewRows::FeedPage page = PreviewRows::feedPage(ReplyReader::replyOf(result));
    // An empty page leaves m_lastId alone, so the next pull repeats the request from the same
    // cursor.
    if (page.rows.empty()) {
        say(feedEmptyText);
        return;
    }
    m_lastId = page.cursor;
    hand(first ? Placement::Replace : Placement::Append, std::move(page.rows));
}

// MARK: A theme's picture wall

void PreviewPageLoader::requestWall(PagedLoad::Token token, std::int64_t cursor)
{
    const bool first = cursor == 0;
    FollowThemeHttpManager::getWallPicFollowThemeWithThemeId(m_origin.themeId, cursor,
        kit::bindWeak(weak_from_this(), [token, first](PreviewPageLoader& self, bool success,
                                            const std::optional<ModelList<NewPictureModel>>& pictures, std::int64_t next,
                                            const kit::Json& reply) {
            if (!self.m_load.end(token))
                return;
            if (!success) {
                std::string text = replyMessage(reply);
                self.say(text.empty() ? serverErrorText : text);
                return;
            }
            PreviewList rows;
            // Missing pictures count as an empty list, and null models or ones without a url are
            // skipped, so the rows handed on each have an address to load.
            for (const auto& model : pictures.value_or(ModelList<NewPictureModel> {})) {
                if (model && !model->url.empty())
                    rows.push_back(model);
            }
            if (rows.empty()) {
                self.say(feedEmptyText);
                return;
            }
            // The wall's last page answers cursor 0: nothing further to ask for.
            self.m_lastId = next > 0 ? next : -1;
            self.hand(first ? Placement::Replace : Placement::Append, std::move(rows));
        }));
}

// MARK: Discussions and picture requests

void PreviewPageLoader::requestDiscussion(PagedLoad::Token token, bool first)
{
    const bool pictureRequest = m_origin.source == Source::PictureRequest;
    // Only the picture request calls take this order; the discussion calls don't use it.
    const long order = static_cast<long>(m_origin.timeOrHot);
    // The first-page and further-page requests answer with different argument lists, hence two
    // callbacks. Both reduce their reply to a cursor and rows for discussionReplied().
    if (first) {
        auto block = kit::bindWeak(weak_from_this(), [token](PreviewPageLoader& self, bool success, const kit::Json&, std::int64_t cursor,
                                                         const ReplyResult&, std::int64_t, const std::shared_ptr<DisCussPostTopModel>&,
                                                         const ModelList<DisCussPicCommentModel>& head, const ModelList<DisCussPostTopModel>&,
                                                         const DuelingDetailRequestNetwork::ReplyItems& replies) {
            self.discussionReplied(token, true, success, cursor, PreviewRows::discussionRows(&head, replies));
        });
        if (pictureRequest)
            DuelingDetailRequestNetwork::getDuelingDetailSeekData(m_origin.topicId, m_origin.themeId, 0, order, block);
        else
            DuelingDetailRequestNetwork::getDisCussDetailData(m_origin.topicId, m_origin.themeId, 0, true, block);
        return;
    }
    // Passes no head pictures: they come with the first page, and this reply has only the
    // comments' pictures to add.
    auto block = kit::bindWeak(weak_from_this(), [token](PreviewPageLoader& self, bool success, std::int64_t cursor, const ReplyResult&,
                                                     const ModelList<DisCussPostTopModel>&, const DuelingDetailRequestNetwork::ReplyItems& replies) {
        self.discussionReplied(token, false, success, cursor, PreviewRows::discussionRows(nullptr, replies));
    });
    if (pictureRequest)
        DuelingDetailRequestNetwork::getMoreDuelingDetailSeekData(m_origin.topicId, m_origin.themeId, m_lastId, order, block);
    else
        DuelingDetailRequestNetwork::getMoreDisCussDetailData(m_origin.topicId, m_origin.themeId, m_lastId, true, block);
}

void PreviewPageLoader::discussionReplied(PagedLoad::Token token, bool first, bool success, std::int64_t cursor, PreviewList rows)
{
    if (!m_load.end(token))
        return;
    if (!success) {
        say(threadFailedText);
        return;
    }
    // A negative cursor that still brings rows is not caught here. With cursor -1 and three rows,
    // the rows are handed on and -1 is stored, so the next further pull gets noNewerText without a
    // request.
    if (cursor < 0 && rows.empty()) {
        // The end: a further page still keeps the cursor that says so.
        if (!first)
            m_lastId = cursor;
        say(noNewerText);
        return;
    }
    // A successful page with a cursor of 0 or more is handed on even when it has no rows, so
    // onRows must accept an empty list. The cursor still moves, which lets the next pull go past
    // comments without pictures.
    m_lastId = cursor;
    hand(first ? Placement::Replace : Placement::Append, std::move(rows));
}

// MARK: Duel threads

void PreviewPageLoader::requestDuel(PagedLoad::Token token, bool first)
{
    // A first page sends 0 but leaves m_lastId as it is, so if the request fails the old cursor
    // remains usable for further pages.
    DuelingDetailModel::newApiGetDuelingDetailWithPostListId(m_origin.postListId, first ? 0 : m_lastId, m_origin.themeId, m_origin.turn,
        kit::bindWeak(weak_from_this(), [token, first](PreviewPageLoader& self, bool success,
                                            const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor,
                                            const kit::Json& reply, std::int64_t) {
            self.duelReplied(token, first, success, cursor, reply, PreviewRows::threadRows(rows));
        }));
}

// Takes the same token check as the other replies, but an empty page gets no message of its own:
// its cursor is stored and its rows are handed on.
void PreviewPageLoader::duelReplied(PagedLoad::Token token, bool first, bool success, std::int64_t cursor, const kit::Json& reply,
    PreviewList rows)
{
    if (!m_load.end(token))
        return;
    if (!success) {
        // The thread request hands a transport failure on as a reply with its own message.
        std::string text = replyMessage(reply);
        say(text.empty() ? serverErrorText : text);
        return;
    }
    // A negative cursor is stored like any other and makes the next loadFurtherPage() report the
    // end. With turn set, a further page holds older pictures and goes in front of the rows;
    // otherwise it goes after them.
    m_lastId = cursor;
    if (first)
        hand(Placement::Replace, std::move(rows));
    else
        hand(m_origin.turn ? Placement::Front : Placement::Append, std::move(rows));
}

} // namespace mirel
