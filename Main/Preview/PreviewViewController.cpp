#include "Main/Preview/PreviewViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Network/CSNetWokingConnect.h"
#include "Main/Network/DuelingDetailModel.h"
#include "Main/Network/DuelingDetailRequestNetwork.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Network/ServerReply.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Share/StandardShare.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

namespace mirel {

namespace {

constexpr const char* kServerError = "抱歉，服务器出错啦!";
constexpr const char* kNoNewer = "没有更新的内容了";

std::string replyMessageOr(const kit::Json& reply, const char* fallback)
{
    std::string text = replyMessage(reply);
    return text.empty() ? fallback : text;
}

// A thread row for a picture item of a discussion or picture request.
PreviewRow threadRow(const DisCussPicCommentModel& item)
{
    auto row = std::make_shared<DuelDetailComListModel>();
    row->emotionString = item.emotionsStr;
    row->emotionStringMemoryCache = item.emotionStringMemoryCache;
    return row;
}

PreviewList discussionRows(const ModelList<DisCussPicCommentModel>* head, const DuelingDetailRequestNetwork::ReplyItems& items)
{
    PreviewList rows;
    if (head) {
        for (const auto& item : *head)
            if (item && !item->emotionsStr.empty())
                rows.push_back(threadRow(*item));
    }
    for (const auto& reply : items)
        for (const auto& item : reply)
            if (item && !item->emotionsStr.empty())
                rows.push_back(threadRow(*item));
    return rows;
}

// Lets the pager's menu-hiding tap recognise alongside the pages' double taps.
class RecogniseTogether : public kit::GestureRecognizerDelegate {
public:
    bool shouldRecognizeSimultaneously(kit::GestureRecognizer&, kit::GestureRecognizer&) override { return true; }
};

} // namespace

std::string PreviewViewController::keyOf(const kit::ImagePtr& picture)
{
    // A key costs a JPEG encode and a digest: keep the last few, by picture.
    static std::deque<std::pair<std::weak_ptr<kit::Image>, std::string>> known;
    if (!picture)
        return {};
    for (auto& [weak, key] : known)
        if (weak.lock() == picture)
            return key;
    std::string key = CollectionModel::generateFileNameForImage(picture);
    known.emplace_front(picture, key);
    if (known.size() > 16)
        known.pop_back();
    return key;
}

PreviewViewController::Source PreviewViewController::source() const
{
    if (isFromPicArray)
        return Source::Feed;
    if (isFromLocal)
        return Source::Local;
    if (isfromWhere == 3)
        return Source::Discussion;
    if (isfromWhere == 2)
        return Source::PictureRequest;
    return Source::Duel;
}

// MARK: Building

void PreviewViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(rgbaColor(245, 245, 245, 1));
    initNavView();
    initSubview();
    initHorizontalTableView();
}

void PreviewViewController::initNavView()
{
    if (!isReport)
        return;
    moreButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 37, 44});
    moreButton->setImage(kit::Image::named("datu_more.png"));
    moreButton->setImageEdgeInsets({0, 0, 0, -5});
    moreButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &PreviewViewController::showPopAction));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(moreButton));
}

void PreviewViewController::initSubview()
{
    double W = screenWidth(), H = screenHeight();
    bottomBgView = std::make_shared<kit::View>(kit::Rect {0, H - 184, W, 120});
    bottomBgView->setBackgroundColor(kit::Color::white());
    auto line = std::make_shared<kit::View>(kit::Rect {0, 0, W, 0.5});
    line->setBackgroundColor(rgbaColor(212, 212, 212, 1));
    bottomBgView->addSubview(line);
    view()->addSubview(bottomBgView);
    initBottomBgViewSubviews();
}

void PreviewViewController::initBottomBgViewSubviews()
{
    double W = screenWidth();
    auto weak = kit::weakFrom(this);
    struct BarButton {
        std::shared_ptr<kit::Button>* button;
        std::shared_ptr<kit::Label>* label;
        const char* image;
        const char* text;
        void (PreviewViewController::*action)();
    } bar[] = {
        {&sendButton, &sendLabel, "p_send.png", "发送", &PreviewViewController::sendButtonDone},
        {&favoriteButton, &favoriteLabel, "p_collection.png", "收藏", &PreviewViewController::collectButtonDone},
        {&saveButton, &saveLabel, "download.png", "保存到本地", &PreviewViewController::saveAction},
        {&editButton, &editLabel, "_editor.png", "编辑", &PreviewViewController::editAction},
    };
    for (int k = 0; k < 4; ++k) {
        auto& s = bar[k];
        auto button = std::make_shared<kit::Button>(kit::Rect {(W - 301) / 2 + k * 82, 24, 55, 55});
        button->setImage(kit::Image::named(s.image));
        button->setAdjustsImageWhenHighlighted(false);
        auto action = s.action;
        button->addTarget(this, kit::TouchUpInside, [weak, action](kit::Control&) {
            if (auto self = weak.lock()) {
                self->hiddenPopView();
                ((*self).*action)();
            }
        });
        bottomBgView->addSubview(button);
        auto label = std::make_shared<kit::Label>();
        label->setFont(kit::Font::boldSystem(12));
        label->setTextColor(rgbaColor(100, 100, 100, 1));
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setText(s.text);
        kit::Size size = UIUtilTool::calculationTextSizeWithFont(kit::Font::boldSystem(12), std::string(s.text));
        label->setFrame({0, 24 + 55 + 5, size.width, size.height});
        label->setCenterX(button->centerX());
        bottomBgView->addSubview(label);
        *s.button = button;
        *s.label = label;
    }
    favoriteButton->setImage(kit::Image::named("p_collection1.png"), kit::ControlStateDisabled);

    if (source() == Source::Local)
        m_isFavourite = SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(imgName);
    else
        m_isFavourite = !isFavorite;
}

void PreviewViewController::initHorizontalTableView()
{
    double W = screenWidth(), H = screenHeight();
    horizontalTableView = HorizontalTableView::make({0, 0, W, H - 184});
    horizontalTableView->dataList = dataList;
    horizontalTableView->isFromPicArray = isFromPicArray;
    horizontalTableView->isFromLocal = isFromLocal;
    horizontalTableView->horizontalTableViewDelegate = kit::sharedFrom(this);
    auto weak = kit::weakFrom(this);
    auto tap = std::make_shared<kit::TapGestureRecognizer>();
    tap->addTarget(this, [weak](kit::GestureRecognizer& g) {
        if (auto self = weak.lock(); self && g.state() == kit::GestureState::Ended)
            self->hiddenPopView();
    });
    m_tapTogether = std::make_shared<RecogniseTogether>();
    tap->setDelegate(m_tapTogether);
    horizontalTableView->addGestureRecognizer(tap);
    view()->addSubview(horizontalTableView);
    horizontalTableView->reloadData();

    // The first page: the opener's position, clamped to the list.
    m_current = dataList->empty() ? 0 : std::min(index, dataList->size() - 1);
    // Where paging rests on that page (a whole number of page widths), without animation.
    horizontalTableView->setContentOffset({0, m_current * screenWidth()}, false);
    if (dataList->empty()) {
        img = nullptr;
        m_hasPicture = false;
    } else {
        const PreviewRow& row = (*dataList)[m_current];
        if (auto loaded = PreviewRows::image(row))
            img = loaded;
        m_hasPicture = img != nullptr;
        if (!img)
            imgName.clear();
    }
    refreshActions();

    // The menu, above the pager.
    popView = std::make_shared<kit::View>(kit::Rect {W - 107, 5, 102, 93});
    popView->setHidden(true);
    auto arrow = std::make_shared<kit::ImageView>(kit::Image::named("tanchuangangle.png"));
    arrow->setFrame({65, 0, 22, 9});
    popView->addSubview(arrow);
    auto panel = std::make_shared<kit::View>(kit::Rect {0, 9, 102, 84});
    panel->setCornerRadius(3);
    panel->setClipsToBounds(true);
    panel->setBackgroundColor(rgbaColor(57, 57, 57, 1));
    popView->addSubview(panel);
    const char* titles[] = {"屏蔽此内容", "举报"};
    for (int i = 0; i < 2; ++i) {
        auto row = std::make_shared<kit::View>(kit::Rect {0, i * 42.0, 102, 42});
        auto label = std::make_shared<kit::Label>(kit::Rect {12, 0, 90, 42});
        label->setText(titles[i]);
        label->setTextColor(kit::Color::white());
        label->setFont(kit::Font::system(15));
        row->addSubview(label);
        auto rowTap = std::make_shared<kit::TapGestureRecognizer>();
        rowTap->addTarget(this, [weak, i](kit::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self || g.state() != kit::GestureState::Ended)
                return;
            if (i == 0)
                self->screenClick();
            else
                self->reportAction();
        });
        row->addGestureRecognizer(rowTap);
        panel->addSubview(row);
        (i == 0 ? blockRow : reportRow) = row;
    }
    auto line = std::make_shared<kit::View>(kit::Rect {0, 42, 102, 1});
    line->setBackgroundColor(rgbaColor(129, 129, 129, 1));
    panel->addSubview(line);
    view()->addSubview(popView);
}

void PreviewViewController::refreshFavoriteLabelFrame()
{
    kit::Size size = UIUtilTool::calculationTextSizeWithFont(kit::Font::boldSystem(12), favoriteLabel->text());
    favoriteLabel->setFrame({0, sendLabel->top(), size.width, size.height});
    favoriteLabel->setCenterX(favoriteButton->centerX());
}

void PreviewViewController::refreshActions()
{
    if (!sendButton)
        return;
    // Nothing acts on a placeholder: until the shown picture has arrived the actions wait.
    sendButton->setEnabled(m_hasPicture);
    saveButton->setEnabled(m_hasPicture);
    editButton->setEnabled(m_hasPicture);
    favoriteButton->setEnabled(m_hasPicture && !m_isFavourite);
    favoriteLabel->setText(m_isFavourite ? "已收藏" : "收藏");
    refreshFavoriteLabelFrame();
}

void PreviewViewController::message(const std::string& text)
{
    if (isViewLoaded())
        UIUtilTool::showHUD(text, 1.0, *view());
}

// MARK: The menu

void PreviewViewController::hiddenPopView()
{
    if (popView)
        popView->setHidden(true);
}

void PreviewViewController::showPopAction()
{
    if (popView)
        popView->setHidden(!popView->isHidden());
}

void PreviewViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    hiddenPopView();
    BaseViewController::touchesBegan(touches, event);
}

// MARK: Paging

void PreviewViewController::showPage(std::size_t page)
{
    if (dataList->empty()) {
        m_current = 0;
        img = nullptr;
        imgName.clear();
        imageNameUrl.clear();
        m_hasPicture = false;
        m_isFavourite = false;
        refreshActions();
        return;
    }
    m_current = std::min(page, dataList->size() - 1);
    const PreviewRow& row = (*dataList)[m_current];
    img = PreviewRows::image(row);
    m_hasPicture = img != nullptr;
    switch (source()) {
    case Source::Feed:
        imageNameUrl = std::get<std::shared_ptr<NewPictureModel>>(row)->url;
        imgName = keyOf(img);
        break;
    case Source::Local: {
        auto& local = std::get<std::shared_ptr<LocalSaveModelPicModel>>(row);
        imgName = local->imageName;
        imageNameUrl = local->imageUrl;
        break;
    }
    default:
        imageNameUrl = PreviewRows::completed(std::get<std::shared_ptr<DuelDetailComListModel>>(row)->emotionString);
        imgName = keyOf(img);
        break;
    }
    m_isFavourite = !imgName.empty() && SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(imgName);
    horizontalTableView->releaseFarPictures(m_current);
    refreshActions();
}

void PreviewViewController::scrollViewDidEndSwip(HorizontalTableView& pager)
{
    showPage(pager.currentPage());
}

void PreviewViewController::pictureDidArrive(HorizontalTableView&, std::size_t row)
{
    if (row == m_current && !dataList->empty())
        showPage(row);
}

void PreviewViewController::scrollViewSwipToRight(HorizontalTableView&)
{
    switch (source()) {
    case Source::Local:
        return;
    case Source::Duel:
        if (turn)
            loadFurtherPage();
        else
            loadFirstPage();
        return;
    default:
        loadFirstPage();
    }
}

void PreviewViewController::scrollViewSwipToLeft(HorizontalTableView&)
{
    switch (source()) {
    case Source::Local:
        return;
    case Source::Duel:
        if (turn)
            loadFirstPage();
        else
            loadFurtherPage();
        return;
    default:
        loadFurtherPage();
    }
}

void PreviewViewController::loadFirstPage()
{
    switch (source()) {
    case Source::Feed: loadNewPictureData(); break;
    case Source::Discussion: loadDisCussNewData(); break;
    case Source::PictureRequest: loadSeakNewData(); break;
    case Source::Duel: getNewDuelDetailDataWithPostListId(postListId, turn); break;
    case Source::Local: break;
    }
}

void PreviewViewController::loadFurtherPage()
{
    if (source() == Source::Local)
        return;
    if (lastId < 0) {
        // The list's end was reached: no further page exists to ask for.
        message(kNoNewer);
        return;
    }
    switch (source()) {
    case Source::Feed: loadMorePictureData(); break;
    case Source::Discussion: loadDisCussMoreData(); break;
    case Source::PictureRequest: loadSeekMoreData(); break;
    case Source::Duel: getMoreDuelDetailDataWithPostListId(postListId, turn, lastId); break;
    case Source::Local: break;
    }
}

void PreviewViewController::replaceRows(PreviewList rows)
{
    *dataList = std::move(rows);
    horizontalTableView->reloadData();
    horizontalTableView->layoutIfNeeded();
    showPage(horizontalTableView->currentPage());
}

void PreviewViewController::appendRows(PreviewList rows)
{
    std::set<std::string> present;
    for (const auto& row : *dataList)
        present.insert(PreviewRows::identity(row));
    std::vector<kit::IndexPath> inserted;
    for (auto& row : rows) {
        if (!present.insert(PreviewRows::identity(row)).second)
            continue; // already shown: never twice
        inserted.push_back(kit::IndexPath::forRow(dataList->size(), 0));
        dataList->push_back(std::move(row));
    }
    if (inserted.empty())
        return;
    horizontalTableView->beginUpdates();
    horizontalTableView->insertRowsAtIndexPaths(inserted, kit::TableViewRowAnimation::Fade);
    horizontalTableView->endUpdates();
}

// MARK: The feed

void PreviewViewController::loadNewPictureData()
{
    getNewPicturesNetWorkRequest(0);
}

void PreviewViewController::loadMorePictureData()
{
    getNewPicturesNetWorkRequest(lastId);
}

void PreviewViewController::getNewPicturesNetWorkRequest(std::int64_t cursor)
{
    if (isFromThemeWall) {
        getWallPicturesRequest(cursor);
        return;
    }
    bool first = cursor == 0;
    bool& busy = first ? m_busyFirst : m_busyMore;
    if (busy)
        return; // one request of a kind at a time
    busy = true;
    if (first)
        ++m_listGeneration;
    std::uint64_t generation = m_listGeneration;
    Params params;
    if (cursor != 0)
        params["last_id"] = cursor;
    auto weak = kit::weakFrom(this);
    CSNetWokingConnect::requestWithURLForHeader("news/", params, "GET", LoginModel::storedTicket(),
        [weak, first, generation](const std::optional<kit::Json>& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            (first ? self->m_busyFirst : self->m_busyMore) = false;
            if (!first && generation != self->m_listGeneration)
                return; // a first page was asked for meanwhile
            kit::Json body = reply.value_or(kit::Json::object());
            auto rt = replyRt(body);
            if (rt != 1) {
                self->message(replyMessageOr(body, kServerError));
                return;
            }
            PreviewList rows;
            std::int64_t last = 0;
            if (auto news = body.find("news"); news != body.end() && news->is_array()) {
                for (const auto& entry : *news) {
                    if (!entry.is_object())
                        continue;
                    auto model = NewPictureModel::initWithDictionary(entry);
                    if (!model || model->url.empty())
                        continue;
                    last = model->picId;
                    rows.push_back(model);
                }
            }
            if (rows.empty()) {
                self->message("抱歉没数据啦!");
                return;
            }
            auto end = kit::jsonInt64(body, "last_id");
            self->lastId = end && *end < 0 ? *end : last;
            if (first)
                self->replaceRows(std::move(rows));
            else
                self->appendRows(std::move(rows));
        },
        [weak, first](const NetError&) {
            auto self = weak.lock();
            if (!self)
                return;
            (first ? self->m_busyFirst : self->m_busyMore) = false;
            self->message("获取新图失败：没有网络！");
        });
}

void PreviewViewController::getWallPicturesRequest(std::int64_t cursor)
{
    bool first = cursor == 0;
    bool& busy = first ? m_busyFirst : m_busyMore;
    if (busy)
        return; // one request of a kind at a time
    busy = true;
    if (first)
        ++m_listGeneration;
    std::uint64_t generation = m_listGeneration;
    auto weak = kit::weakFrom(this);
    FollowThemeHttpManager::getWallPicFollowThemeWithThemeId(themeId, cursor,
        [weak, first, generation](bool success, const std::optional<ModelList<NewPictureModel>>& pictures, std::int64_t next,
            const kit::Json& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            (first ? self->m_busyFirst : self->m_busyMore) = false;
            if (!first && generation != self->m_listGeneration)
                return; // a first page was asked for meanwhile
            if (!success) {
                self->message(replyMessageOr(reply, kServerError));
                return;
            }
            PreviewList rows;
            for (const auto& model : pictures.value_or(ModelList<NewPictureModel>{})) {
                if (model && !model->url.empty())
                    rows.push_back(model);
            }
            if (rows.empty()) {
                self->message("抱歉没数据啦!");
                return;
            }
            // The wall's last page answers cursor 0: nothing further to ask for.
            self->lastId = next > 0 ? next : -1;
            if (first)
                self->replaceRows(std::move(rows));
            else
                self->appendRows(std::move(rows));
        });
}

// MARK: Discussions and picture requests

bool PreviewViewController::acceptPageReply(bool& busy, std::uint64_t generation, bool success, const std::string& failure)
{
    busy = false;
    if (generation != m_listGeneration)
        return false;
    if (!success) {
        message(failure);
        return false;
    }
    return true;
}

void PreviewViewController::loadDisCussNewData()
{
    if (m_busyFirst)
        return;
    m_busyFirst = true;
    lastId = 0;
    std::uint64_t generation = ++m_listGeneration;
    auto weak = kit::weakFrom(this);
    auto block = [weak, generation](bool success, const kit::Json&, std::int64_t cursor, const ReplyResult&, std::int64_t,
                     const std::shared_ptr<DisCussPostTopModel>&, const ModelList<DisCussPicCommentModel>& headPictures,
                     const ModelList<DisCussPostTopModel>&, const DuelingDetailRequestNetwork::ReplyItems& items) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!self->acceptPageReply(self->m_busyFirst, generation, success, "获取帖子内容失败"))
            return;
        PreviewList rows = discussionRows(&headPictures, items);
        if (cursor < 0 && rows.empty()) {
            self->message(kNoNewer);
            return;
        }
        self->lastId = cursor;
        self->replaceRows(std::move(rows));
    };
    if (source() == Source::PictureRequest)
        DuelingDetailRequestNetwork::getDuelingDetailSeekData(topicId, themeId, 0, static_cast<long>(timeOrHot), block);
    else
        DuelingDetailRequestNetwork::getDisCussDetailData(topicId, themeId, 0, true, block);
}

void PreviewViewController::loadSeakNewData()
{
    loadDisCussNewData();
}

void PreviewViewController::loadDisCussMoreData()
{
    if (m_busyMore)
        return;
    m_busyMore = true;
    std::uint64_t generation = m_listGeneration;
    auto weak = kit::weakFrom(this);
    auto block = [weak, generation](bool success, std::int64_t cursor, const ReplyResult&, const ModelList<DisCussPostTopModel>&,
                     const DuelingDetailRequestNetwork::ReplyItems& items) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!self->acceptPageReply(self->m_busyMore, generation, success, "获取帖子内容失败"))
            return;
        PreviewList rows = discussionRows(nullptr, items);
        if (cursor < 0 && rows.empty()) {
            self->lastId = cursor;
            self->message(kNoNewer);
            return;
        }
        self->lastId = cursor;
        self->appendRows(std::move(rows));
    };
    if (source() == Source::PictureRequest)
        DuelingDetailRequestNetwork::getMoreDuelingDetailSeekData(topicId, themeId, lastId, static_cast<long>(timeOrHot), block);
    else
        DuelingDetailRequestNetwork::getMoreDisCussDetailData(topicId, themeId, lastId, true, block);
}

void PreviewViewController::loadSeekMoreData()
{
    loadDisCussMoreData();
}

// MARK: Duel threads

namespace {

PreviewList pictureRows(const std::optional<ModelList<DuelDetailComListModel>>& rows)
{
    PreviewList out;
    if (rows) {
        for (const auto& row : *rows)
            if (row && !row->emotionString.empty())
                out.push_back(row);
    }
    return out;
}

} // namespace

void PreviewViewController::getNewDuelDetailDataWithPostListId(std::int64_t postId, bool withTurn)
{
    if (m_busyFirst)
        return;
    m_busyFirst = true;
    std::uint64_t generation = ++m_listGeneration;
    auto weak = kit::weakFrom(this);
    DuelingDetailModel::newApiGetDuelingDetailWithPostListId(postId, 0, themeId, withTurn,
        [weak, generation](bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor,
            const kit::Json& reply, std::int64_t) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!self->acceptPageReply(self->m_busyFirst, generation, success, replyMessageOr(reply, kServerError)))
                return;
            self->lastId = cursor;
            self->replaceRows(pictureRows(rows));
        });
}

void PreviewViewController::getMoreDuelDetailDataWithPostListId(std::int64_t postId, bool withTurn, std::int64_t withLastId)
{
    if (m_busyMore)
        return;
    m_busyMore = true;
    std::uint64_t generation = m_listGeneration;
    auto weak = kit::weakFrom(this);
    DuelingDetailModel::newApiGetDuelingDetailWithPostListId(postId, withLastId, themeId, withTurn,
        [weak, generation, withTurn](bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor,
            const kit::Json& reply, std::int64_t) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!self->acceptPageReply(self->m_busyMore, generation, success, replyMessageOr(reply, kServerError)))
                return;
            self->lastId = cursor;
            PreviewList fresh = pictureRows(rows);
            if (!withTurn) {
                self->appendRows(std::move(fresh));
                return;
            }
            // Newer pictures go in front; the page shown is the last of them, just before the
            // picture the user pulled from.
            std::set<std::string> present;
            for (const auto& row : *self->dataList)
                present.insert(PreviewRows::identity(row));
            PreviewList front;
            for (auto& row : fresh)
                if (present.insert(PreviewRows::identity(row)).second)
                    front.push_back(std::move(row));
            if (front.empty())
                return;
            std::size_t count = front.size();
            self->dataList->insert(self->dataList->begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
            self->horizontalTableView->reloadData();
            self->horizontalTableView->setContentOffset({0, (count - 1) * screenWidth()}, false);
            self->horizontalTableView->layoutIfNeeded();
            self->showPage(count - 1);
        });
}

// MARK: Actions

LocalSaveModelPicModel PreviewViewController::listRow() const
{
    LocalSaveModelPicModel row;
    switch (source()) {
    case Source::Local:
        // The row's own key and address: the lists find it again, and no second key appears.
        row.imageName = imgName;
        row.imageUrl = imageNameUrl;
        break;
    case Source::Feed:
        row.imageName = keyOf(img);
        row.imageUrl = PreviewRows::completed(imageNameUrl);
        break;
    default:
        row.imageName = keyOf(img);
        row.imageUrl = imageNameUrl;
        break;
    }
    return row;
}

std::string PreviewViewController::savedCacheKey() const
{
    switch (source()) {
    case Source::Feed:
        return PreviewRows::completed(imageNameUrl);
    case Source::Local:
        return PreviewRows::beginsWithBase(imageNameUrl) ? imageNameUrl : imgName;
    default:
        return imageNameUrl;
    }
}

std::string PreviewViewController::sharedCacheKey() const
{
    return savedCacheKey();
}

void PreviewViewController::sendButtonDone()
{
    if (!m_hasPicture || !img)
        return;
    LogRequestModel::postJsonLogWithAction("emotion_send_bigPic", imageNameUrl);
    LocalSaveModelPicModel row = listRow();
    if (!row.imageName.empty()) {
        SQLiteManager::shareSQLiteManager().updateNearBy(row);
        kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    }
    StandardShare::Picture picture;
    picture.image = img;
    picture.cacheKey = sharedCacheKey();
    picture.eventMessage = imageNameUrl;
    picture.confirmsSave = false;
    picture.view = view();
    shareHandler = StandardShare::present(StandardShare::handler(std::move(picture)));
}

void PreviewViewController::collectButtonDone()
{
    if (!m_hasPicture || !img || m_isFavourite)
        return;
    LogRequestModel::postJsonLogWithAction("emotion_star_bigPic", imageNameUrl);
    if (auto del = delegate.lock())
        del->didClickFavoriteButtonAction(*favoriteButton);
    LocalSaveModelPicModel row = listRow();
    if (row.imageName.empty())
        return;
    auto& store = SQLiteManager::shareSQLiteManager();
    store.updateNearBy(row);
    store.updateMyFavoriteManager(row);
    m_isFavourite = true;
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    refreshActions();
}

void PreviewViewController::saveFinished(bool ok)
{
    message(ok ? "保存成功!" : "保存失败");
}

void PreviewViewController::saveAction()
{
    if (!m_hasPicture || !img)
        return;
    LogRequestModel::postJsonLogWithAction("emotion_page_save_to_local", imageNameUrl);
    auto done = kit::bindWeak(this, &PreviewViewController::saveFinished);
    if (img->isAnimated()) {
        if (auto bytes = StandardShare::cachedBytes(savedCacheKey())) {
            UIUtilTool::imageDataSaveToPhotoAlbum(std::move(*bytes), done);
            return;
        }
    }
    UIUtilTool::imageSaveToPhotoAlbum(img, done);
}

void PreviewViewController::editAction()
{
    if (!m_hasPicture || !img)
        return;
    // The editor works on the picture itself, every frame of an animated one.
    auto editor = std::make_shared<ImageEditViewController>();
    editor->fromGif = img->isAnimated();
    editor->editImage = img;
    if (auto* nav = navigationController())
        nav->pushViewController(editor, true);
}

void PreviewViewController::screenClick()
{
    if (source() == Source::Feed || source() == Source::Local)
        return;
    auto weak = kit::weakFrom(this);
    PostbbsModel::postScreenEmojiwithEmojiUrl(imageNameUrl, [weak](bool success, const ReplyResult& result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!success) {
            self->message(ReplyReader::failureMessage(result, "屏蔽表情失败：没有网络！", kServerError));
            return;
        }
        UIUtilTool::showHUDdetailsLabel("屏蔽成功！", 1.0, *self->view(), [weak](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto del = self->delegate.lock())
                del->popBackAction();
            if (auto* nav = self->navigationController())
                nav->popViewControllerAnimated(true);
        });
    });
}

void PreviewViewController::reportAction()
{
    auto weak = kit::weakFrom(this);
    PostbbsModel::postReportTopicId(topicId, userId, userName, [weak](bool success, const ReplyResult& result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!success)
            self->message(ReplyReader::failureMessage(result, "举报用户失败：没有网络！", kServerError));
        else
            self->message("举报成功！");
    });
}

} // namespace mirel
