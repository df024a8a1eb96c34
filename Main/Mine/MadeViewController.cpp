/*
 * Puts a header with avatar and name, a three-way segment, three picture grids side by side and a
 * send panel on one page, and routes what happens in any of them. Rows go from the local store
 * into a grid's dataList and are drawn on reload; a tap either deletes a row or records the
 * picture as that grid's selection. The send and favourite buttons read the selection of the
 * visible grid, so each grid keeps its own while the panel is shared. One number from 0 to 2 names
 * the segment index, the grid, its collectType and the list in the store, and all four must stay
 * in step. Views are built before the first load and before the notifications are subscribed,
 * since the handlers use them unchecked for the most part.
 */
#include "Main/Mine/MadeViewController.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Device/PhotoAsset.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/AlertAction.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/SwipeGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Share/CollectPicture.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Widgets/CSSegment.h"

#include <algorithm>
#include <utility>

namespace mirel {

namespace {
// The bands stack from the top: the header covers 0 to 77, the segment 77 to 117, and the grids
// start at 117. The other frames are worked out from these constants.
constexpr double kHeaderHeight = 77;
constexpr double kAvatarSide = 50;
constexpr double kSegmentHeight = 40;
const kit::Color kHairline = kit::Color::rgb255(207, 207, 207);

// The reply handler does nothing, so the outcome of a log request has no effect on the page.
void logMineEvent(std::string_view action, const std::string& message = "")
{
    LogRequestModel::postJsonLogWithAction(action, message, [](bool, const auto&) {});
}

// The events stand in collectType order: recent, favourites, made. Clamping keeps the index inside
// the table, so 5 would give the last event and -1 the first.
std::string_view clickEvent(int kind)
{
    static constexpr std::string_view events[] = {LogAction::emotion_click_recent, LogAction::emotion_click_star, LogAction::emotion_click_generate};
    return events[std::clamp(kind, 0, 2)];
}

// Keeps the same order as clickEvent's table; a change in the order of the lists has to be made in
// both.
std::string_view sendEvent(int kind)
{
    static constexpr std::string_view events[] = {LogAction::emotion_send_recent, LogAction::emotion_send_star, LogAction::emotion_send_generate};
    return events[std::clamp(kind, 0, 2)];
}

} // namespace

MadeViewController::~MadeViewController() = default;

void MadeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    setTitle("我的");
    initNavSubviews();
    initHeaderView();
    initSegment();
    initMyScrollViews();
    // Built after the scroll view because later subviews lie on top, and the raised panel has to
    // cover the grids.
    initSendView();
    loadData();
    updateUserInfo();

    // Subscribed last, so a notification finds the label and all three grids in place. The
    // handlers capture a bare this, so no subscription may outlive the page.
    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(Notifications::shandBoxDataUpdate, [this](const kit::Notification&) { shandBoxDataUpdateNotifitionDone(); }));
    m_subscriptions.push_back(center.subscribe(Notifications::updateUserInfo, [this](const kit::Notification&) { updateUserInfo(); }));
    m_subscriptions.push_back(center.subscribe(Notifications::updateEmojiKeyBoardMadeData, [this](const kit::Notification&) { updateMadeDataList(); }));
}

// MARK: Building

void MadeViewController::initNavSubviews()
{
    // The delete switch sits on the right of this screen's own bar item, so it shows exactly
    // while the screen does.
    m_deleteButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    m_deleteButton->setImage(kit::Image::named("delete.png"));
    m_deleteButton->titleLabel()->setFont(kit::Font::system(15));
    m_deleteButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { deletePicturesAction(); });
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_deleteButton));
}

// The avatar is centred by its frame: (77 - 50) / 2 = 13.5 from the top. The name then starts at
// 15 + 50 + 13 = 78. Its width of 45 and the pen's position are provisional until
// refreshHeaderLayout runs at the end.
void MadeViewController::initHeaderView()
{
    const double W = screenWidth();
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, kHeaderHeight});
    header->setBackgroundColor(kit::Color::white());
    view()->addSubview(header);

    m_userAvatarImgView = std::make_shared<kit::ImageView>(kit::Rect {15, 13.5, kAvatarSide, kAvatarSide});
    m_userAvatarImgView->setBackgroundColor(kit::Color::lightGray());
    // A radius of half the side turns the square into a circle; without the clipping below, the
    // picture would still show its corners.
    m_userAvatarImgView->setCornerRadius(kAvatarSide / 2);
    m_userAvatarImgView->setClipsToBounds(true);
    m_userAvatarImgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_userAvatarImgView->setImage(kit::Image::named(kAvatarPlaceholder));
    m_userAvatarImgView->setUserInteractionEnabled(true);
    m_userAvatarImgView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapAlterAvatar(); }));
    header->addSubview(m_userAvatarImgView);

    m_nickNameLabel = std::make_shared<kit::Label>(kit::Rect {m_userAvatarImgView->right() + 13, 0, 45, kHeaderHeight});
    m_nickNameLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_nickNameLabel->setFont(kit::Font::system(15));
    m_nickNameLabel->setTextAlignment(kit::TextAlignment::Left);
    m_nickNameLabel->setText(placeholderNickName);
    header->addSubview(m_nickNameLabel);

    m_editButton = std::make_shared<kit::Button>(kit::Rect {m_nickNameLabel->right() + 10, (kHeaderHeight - 30) / 2, 30, 30});
    m_editButton->setImage(kit::Image::named("pen.png"));
    m_editButton->setImageEdgeInsets({0, -13, 0, 0});
    m_editButton->setAdjustsImageWhenHighlighted(false);
    m_editButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { editNickNameAction(); });
    header->addSubview(m_editButton);

    auto hairline = std::make_shared<kit::View>(kit::Rect {0, kHeaderHeight - 0.5, W, 0.5});
    hairline->setBackgroundColor(kHairline);
    header->addSubview(hairline);
    refreshHeaderLayout();
}

// The order of the titles fixes the meaning of the index segmentAction reads, so it must match the
// lists loadList picks for 0, 1 and 2.
void MadeViewController::initSegment()
{
    const double W = screenWidth();
    m_mySegment = std::make_shared<CSSegment>(std::vector<std::string> {"最近使用", "我的收藏", "我的制作"}, kit::Rect {0, kHeaderHeight, W, kSegmentHeight},
        kit::Color::rgb255(100, 100, 100));
    m_mySegment->setBackgroundColor(kit::Color::white());
    auto hairline = std::make_shared<kit::View>(kit::Rect {0, kSegmentHeight - 0.5, W, 0.5});
    hairline->setBackgroundColor(kHairline);
    m_mySegment->addSubview(hairline);
    m_mySegment->addTarget(this, kit::ValueChanged, [this](kit::Control&) { segmentAction(); });
    view()->addSubview(m_mySegment);
}

// Each page reaches from 117 down to the hidden panel's top. On a screen 667 points high that top
// is 667 - 64 - 57 = 546, which leaves pages 429 high. The raised panel covers the lower part of a
// grid and does not shrink it.
void MadeViewController::initMyScrollViews()
{
    const double W = screenWidth();
    const double top = kHeaderHeight + kSegmentHeight;
    const double pageHeight = sendViewHiddenTop() - top;
    m_myScrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, top, W, pageHeight});
    m_myScrollView->setContentSize({3 * W, pageHeight});
    // The user can't drag between pages. The offset moves in segmentAction alone, which changes
    // m_current, the hidden grids and the panel together.
    m_myScrollView->setScrollEnabled(false);
    m_myScrollView->setPagingEnabled(true);
    m_myScrollView->setShowsHorizontalScrollIndicator(false);
    m_myScrollView->setShowsVerticalScrollIndicator(false);
    m_myScrollView->setBounces(false);
    m_myScrollView->setScrollsToTop(false);
    m_myScrollView->setTag(34);
    view()->addSubview(m_myScrollView);

    // The page owns the grids, so they get only a weak reference back to it; a strong one would
    // form a cycle and keep both alive.
    std::weak_ptr<MadeCollectionViewSelectDelegate> self = std::weak_ptr<MadeViewController>(kit::weakFrom(this));
    for (int k = 0; k < 3; ++k) {
        auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
        layout->sectionInset = {15, 15, 15, 15};
        auto grid = std::make_shared<MadeCollectionView>(kit::Rect {k * W, 0, W, pageHeight}, layout);
        grid->madeDelegate = self;
        grid->collectType = k;
        grid->setHidden(k != 0);
        // A tap on empty grid space; a tap on a picture goes to its cell.
        grid->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapClick(); }));
        m_myScrollView->addSubview(grid);
        m_grids[k] = grid;
    }

    // The recognizer sits on the page's own view, so a swipe up outside the grids also drops the
    // selection.
    auto swipe = std::make_shared<kit::SwipeGestureRecognizer>([this](kit::GestureRecognizer&) { handleSwipeUp(); });
    swipe->setDirection(kit::SwipeDirectionUp);
    view()->addGestureRecognizer(swipe);
}

// The panel starts at its hidden position and is moved later by slideSendView or, without a slide,
// by segmentAction.
void MadeViewController::initSendView()
{
    // The same panel as the waterfall's; this page lays it over its grids' bottom edge.
    m_sendView = std::make_shared<SendPanelView>(screenWidth(), sendViewHiddenTop());
    view()->addSubview(m_sendView);
    m_sendView->sendButton()->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { sendPictureAction(); });
    m_sendView->favoriteButton()->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { favoriteAction(); });
    m_sendView->hideButton()->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { sendPictureHideAction(); });
}

// MARK: Header

void MadeViewController::refreshHeaderLayout()
{
    // The label is as wide as its name, within the header; the pen follows it.
    double width = UIUtilTool::calculationTextSizeWithFont(m_nickNameLabel->font(), m_nickNameLabel->text()).width;
    // Keeps room for the gap of 10, the pen of 30 and a right margin of 15. On a screen 375 wide
    // that leaves 375 - 78 - 55 = 242: a name 300 wide is cut to 242, the label ends at 320 and
    // the pen spans 330 to 360.
    double room = screenWidth() - m_nickNameLabel->left() - 15 - 40;
    m_nickNameLabel->setWidth(std::min(width, room));
    if (m_editButton)
        m_editButton->setLeft(m_nickNameLabel->right() + 10);
}

// Runs once at load and again on each updateUserInfo notification, including the one uploadAvatar
// posts. Without a session record the header keeps what it shows.
void MadeViewController::updateUserInfo()
{
    if (!m_nickNameLabel)
        return;
    auto record = LoginModel::shareLoginModel().userInfoModel;
    if (!record)
        return;
    // An empty name leaves the present text, which at first is the placeholder.
    if (!record->name.empty())
        m_nickNameLabel->setText(record->name);
    refreshHeaderLayout();

    // Through the kit's downloader and cache: a newer record's load replaces this one, and a
    // failed load leaves the placeholder.
    showAvatar(*m_userAvatarImgView, m_avatarUrl, record->avatar, PictureHosts::PictureHostOnly);
}

// The editor starts from the text on screen, which may be the placeholder, and reports back
// through its delegate to modifiyUserInfoWithNickName. The delegate is weak, so an open editor
// does not keep the page alive.
void MadeViewController::editNickNameAction()
{
    logMineEvent(LogAction::bbs_modify_name);
    auto editor = std::make_shared<ModifyNameViewController>();
    editor->delegate = std::weak_ptr<MadeViewController>(kit::weakFrom(this));
    editor->currentName = m_nickNameLabel->text();
    auto stack = std::make_shared<BaseNavViewController>(editor);
    presentViewController(stack, true);
}

// Changes the label alone. The next updateUserInfo takes the name from the session record again
// when the record has one.
void MadeViewController::modifiyUserInfoWithNickName(const std::string& name)
{
    m_nickNameLabel->setText(name);
    refreshHeaderLayout();
}

// MARK: Avatar

void MadeViewController::tapAlterAvatar()
{
    logMineEvent(LogAction::bbs_modify_avatar);
    choicePictureAction();
}

// The picked photo travels from the picker's callback to a worker for reading and cropping, then
// back to the main thread and didPickAvatar. The page may be gone at any of these steps, so the
// callbacks hold it weakly and lock it again each time.
void MadeViewController::choicePictureAction()
{
    auto weakSelf = kit::weakFrom(this);
    auto sheet = kit::AlertController::make("选择相片来源", "", kit::AlertControllerStyle::ActionSheet);
    // This machine has no camera.
    sheet->addAction(kit::AlertAction::make("现在拍摄", kit::AlertActionStyle::Default, kit::bindWeakDroppingArgs(weakSelf, &MadeViewController::noCameraAlert)));
    sheet->addAction(kit::AlertAction::make("相册选取", kit::AlertActionStyle::Default, [weakSelf](kit::AlertAction&) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        QPImagePickerPresentation presentation;
        presentation.maximumNumberOfPhotosToBeSelected = 1;
        auto picker = QPImagePickerController::sharedInstance();
        picker->present(*self, std::move(presentation),
            [weakSelf](const std::vector<kit::PhotoAssetPtr>& assets) {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                // The picker is dismissed before the photo is read, so a slow read does not hold
                // it on screen.
                self->dismissViewControllerAnimated(false);
                // An empty choice becomes a null asset, which gives a null picture and ends in the
                // same message as an unreadable photo.
                kit::PhotoAssetPtr asset = assets.empty() ? nullptr : assets.front();
                // Read, decoded and cropped on the worker pool: a large photo costs frames.
                kit::dispatchGlobalAsync(kit::QueuePriority::High, [weakSelf, asset] {
                    kit::ImagePtr picture = asset ? squareCrop(asset->fullScreenImage()) : nullptr;
                    // The worker carries the weak pointer without locking it. The page is thus
                    // held only on the main thread, and its last reference can't be released on a
                    // worker.
                    kit::dispatchMainAsync([weakSelf, picture] {
                        auto self = weakSelf.lock();
                        if (!self)
                            return;
                        if (!picture) {
                            UIUtilTool::showHUD("图片读取失败", 1);
                            return;
                        }
                        self->didPickAvatar(picture);
                    });
                });
            },
            kit::bindWeakDroppingArgs(weakSelf, [](MadeViewController& self) { self.dismissViewControllerAnimated(true); }));
    }));
    sheet->addAction(kit::AlertAction::make("取消", kit::AlertActionStyle::Cancel));
    presentViewController(sheet, true);
}

void MadeViewController::noCameraAlert()
{
    auto alert = kit::AlertController::make("温馨提示", "此设备没有摄像头!", kit::AlertControllerStyle::Alert);
    alert->addAction(kit::AlertAction::make("取消", kit::AlertActionStyle::Cancel));
    alert->addAction(kit::AlertAction::make("确定", kit::AlertActionStyle::Default));
    presentViewController(alert, true);
}

// Cuts the largest centred square out of the picture. For 400 x 300 the side is 300, left is 50
// and top is 0. A null, frameless, empty or already square picture comes back as the same object;
// a cropped one is a new image made from a single bitmap. The frames are tested first because
// bitmap() is read right after.
kit::ImagePtr MadeViewController::squareCrop(const kit::ImagePtr& picture)
{
    if (!picture || picture->frames().empty())
        return picture;
    const kit::Bitmap& source = picture->bitmap();
    const int side = std::min(source.width, source.height);
    if (side <= 0 || source.width == source.height)
        return picture;
    const int left = (source.width - side) / 2, top = (source.height - side) / 2;
    kit::Bitmap square = kit::Bitmap::make(side, side);
    // Rows are copied one at a time because the source rows are longer than the square's. At 4
    // bytes a pixel, the 400 x 300 example skips 200 bytes and copies 1200 in each row.
    for (int y = 0; y < side; ++y)
        std::copy_n(source.row(top + y) + static_cast<std::size_t>(left) * 4, static_cast<std::size_t>(side) * 4, square.row(y));
    // Passing the scale on keeps the same number of pixels to a point as in the source.
    return kit::Image::make(std::move(square), picture->scale());
}

// The running load is cancelled first, or an older avatar arriving late could replace the picked
// one. The picture is shown before the server has answered; uploadAvatar puts the old one back on
// failure.
void MadeViewController::didPickAvatar(const kit::ImagePtr& picture)
{
    if (!picture)
        return;
    m_userAvatarImgView->cancelImageLoad();
    m_userAvatarImgView->setImage(picture);
    uploadAvatar(picture);
}

// The reply may come after the page has closed. The session record is still updated then, and only
// the steps that touch the page's views or address depend on the lock.
void MadeViewController::uploadAvatar(const kit::ImagePtr& picture)
{
    auto weakSelf = kit::weakFrom(this);
    PostbbsModel::postUserAvatar(picture, [weakSelf](bool success, const ReplyResult& result) {
        if (!success) {
            UIUtilTool::showHUD(ReplyReader::failureMessage(result, "上传头像失败：没有网络！"), 1);
            // Back to the avatar the server holds.
            if (auto self = weakSelf.lock()) {
                // At this point m_avatarUrl still names the previous avatar although the view
                // shows the picked picture. The exchange empties it, so showAvatar gets a blank
                // current address together with the old one to show.
                const std::string held = std::exchange(self->m_avatarUrl, {});
                showAvatar(*self->m_userAvatarImgView, self->m_avatarUrl, held, PictureHosts::PictureHostOnly);
            }
            return;
        }
        // The session record keeps the new avatar, so later redraws show it too.
        const auto* reply = std::get_if<kit::Json>(&result);
        // A reply that is not JSON, or has no usable avatar text, yields no path; the record then
        // stays as it is and no notification goes out.
        auto path = reply ? kit::jsonToText(kit::jsonValue(*reply, "avatar")) : std::nullopt;
        auto& login = LoginModel::shareLoginModel();
        if (path && !path->empty() && login.userInfoModel) {
            // The record is copied and replaced instead of edited, so code still holding the old
            // pointer sees no change under it.
            auto record = std::make_shared<UserInfoModel>(*login.userInfoModel);
            record->avatar = *path;
            login.userInfoModel = record;
            if (auto self = weakSelf.lock()) {
                // The picture on screen is the one uploaded: only the address is new.
                self->m_avatarUrl = pictureAddress(*path, PictureHosts::PictureHostOnly);
            }
            // Posted after the record and m_avatarUrl are set, because this page's own
            // updateUserInfo reads both when it is notified.
            kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
        }
    });
}

// MARK: Lists

void MadeViewController::loadList(int kind)
{
    // The switch sends every kind other than 0 and 1 to the made list, but the grid is then
    // indexed with the same number, so callers must pass 0 to 2.
    auto& store = SQLiteManager::shareSQLiteManager();
    std::optional<LocalSaveModelPicList> rows;
    switch (kind) {
    case 0: rows = store.findAllNearByManager(); break;
    case 1: rows = store.findAllMyFavoriteManager(); break;
    default: rows = store.findAllMadeManager(); break;
    }
    auto& grid = *m_grids[kind];
    // Cleared before the result is looked at, so a query that returns nothing leaves an empty grid
    // instead of old rows. Rows A, B, C from the store become C, B, A. The grid counts its items
    // from dataList, so the reload has to come last.
    grid.dataList.clear();
    if (rows)
        grid.dataList.assign(rows->rbegin(), rows->rend()); // newest first
    grid.reloadData();
}

// Only the list shown first is read at start; the other two wait for their first visit in
// segmentAction or for a notification.
void MadeViewController::loadData() { loadList(0); }

void MadeViewController::updateMadeDataList() { loadList(2); }

// Reads all three lists whether visited or not. The first-visit flags are left alone, so a list
// not opened yet is read once more when it is.
void MadeViewController::shandBoxDataUpdateNotifitionDone()
{
    for (int k = 0; k < 3; ++k)
        loadList(k);
}

void MadeViewController::segmentAction()
{
    const int i = std::clamp(static_cast<int>(m_mySegment->lastSelectedIndex()), 0, 2);
    m_current = i;
    // The page is chosen by offset: on a width of 375, index 2 scrolls to 750. It jumps without
    // animation, and the two other grids are hidden next.
    m_myScrollView->setContentOffset({i * screenWidth(), m_myScrollView->contentOffset().y}, false);
    for (int k = 0; k < 3; ++k)
        m_grids[k]->setHidden(k != i);
    // Favourites and made pictures are read on their first visit. Later visits show the rows the
    // grid already holds, which notifications and deletions keep changing.
    if (i == 1 && !m_myFavoriteFirstClickSegment) {
        m_myFavoriteFirstClickSegment = true;
        loadList(1);
    } else if (i == 2 && !m_madeiteFirstClickSegment) {
        m_madeiteFirstClickSegment = true;
        loadList(2);
    }
    auto& grid = visibleGrid();
    // The panel follows the grid that has just come into view. Either the picture or the key
    // counts as a selection, since a row may have a key but no loaded picture.
    if (grid.selectImage || !grid.selectImageName.empty()) {
        showSelection(grid, grid.selectImage);
        // Asked again on each switch, because the picture may have become a favourite, or stopped
        // being one, since it was tapped.
        favoriteButton()->setEnabled(!SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(grid.selectImageName));
        // The panel is placed directly, without a slide, so m_sendViewShown has to be set by hand
        // here; elsewhere slideSendView keeps the two together.
        m_sendView->setTop(sendViewShownTop());
        m_sendViewShown = true;
    } else {
        m_sendView->setTop(sendViewHiddenTop());
        m_sendViewShown = false;
    }
}

// MARK: The send panel

double MadeViewController::sendViewHiddenTop() const { return screenHeight() - 64 - 57; }

// Vertical positions grow downwards, so subtracting the panel's height raises it by exactly that
// much.
double MadeViewController::sendViewShownTop() const { return sendViewHiddenTop() - sendViewHeight; }

bool MadeViewController::isSendViewShown() const { return m_sendViewShown; }

// The flag changes as soon as the slide is asked for, so the handlers that test it go by where the
// panel is heading.
void MadeViewController::slideSendView(bool shown)
{
    m_sendViewShown = shown;
    m_sendView->slide(shown);
}

void MadeViewController::madeCollectionViewCurrentSelectedItemAtIndexPath(MadeCollectionView& grid, const kit::IndexPath& ip, bool deleteMode,
    MadeCollectionViewCell& cell)
{
    // An index path can be older than the last reload; one past the end of the shortened list is
    // ignored.
    if (ip.item() >= grid.dataList.size())
        return;
    // This is a copy of the list's pointer, so the row's key can still be read after the erase
    // below.
    auto row = grid.dataList[ip.item()];
    if (deleteMode) {
        // The row leaves the list of the grid that was tapped, by its picture key.
        auto& store = SQLiteManager::shareSQLiteManager();
        switch (grid.collectType) {
        case 0: store.deleteNearByRowManager(*row); break;
        case 1: store.deleteMyFavoriteRowManager(*row); break;
        default: store.deleteMadeRowManager(*row); break;
        }
        // The list in memory is shortened to match the store without reading it again: removing
        // item 1 from C, B, A leaves C, A.
        grid.dataList.erase(grid.dataList.begin() + static_cast<std::ptrdiff_t>(ip.item()));
        // A deleted picture must not stay selected, or favourite could still act on it.
        if (grid.selectImageName == row->imageName)
            grid.clearSelection();
        // The items behind the removed one move up by one, so the cells need new index paths
        // before the next tap.
        grid.reloadData();
        return;
    }

    // What send and favourite act on is the row tapped, known now.
    grid.selectImage = row->img;
    grid.selectImageName = row->imageName;
    grid.selectImageUrl = row->imageUrl;
    // Turned off for a picture that is already a favourite.
    favoriteButton()->setEnabled(!SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(row->imageName));
    logMineEvent(clickEvent(grid.collectType));
    showSelection(grid, cell.showImgView()->image());
    // With the panel already up, a tap on another picture only changes the preview and the
    // selection.
    if (!m_sendViewShown)
        slideSendView(true);
}

void MadeViewController::showSelection(MadeCollectionView& grid, const kit::ImagePtr& shownNow)
{
    // What the grid shows of the picture goes up at once; then the picture is read for the
    // preview's own size: an animation shows its first frame and plays from its file a frame at
    // a time (however long it is), a single frame is a still. Send and favourite take the file
    // and the key, never this picture, so it need not be the whole of it.
    auto preview = scalePreviewImgView();
    if (shownNow)
        m_sendView->showPreview(shownNow);
    std::weak_ptr<MadeCollectionView> weakGrid = kit::weakFrom(&grid);
    auto weakSelf = kit::weakFrom(this);
    // Copied now because the selection may change while the picture loads; previewArrived compares
    // it with the key selected by then.
    const std::string key = grid.selectImageName;
    // Set before the load is started, so that this load is decoded to the preview's size.
    preview->setDecodesForItsSize(true);
    // The picture already on screen serves as placeholder, which avoids a flash of the loading
    // image; that image is used only when there is nothing to show yet.
    preview->setImageWithUrl(grid.selectImageUrl, shownNow ? shownNow : kit::Image::named("loading.png"),
        [weakSelf, weakGrid, key](const kit::ImageDownloadResult& result) {
            // A failed load leaves the placeholder in the preview and the grid's selection as it
            // was.
            if (!result.image)
                return;
            if (auto self = weakSelf.lock())
                self->previewArrived(weakGrid, key, result.image);
        });
}

// Storing the picture depends on the grid still existing and still having this key selected. If A
// is tapped and then B, a late result for A finds B's key and is not kept as B's thumbnail.
void MadeViewController::previewArrived(const std::weak_ptr<MadeCollectionView>& weakGrid, const std::string& key, const kit::ImagePtr& picture)
{
    // The picture is the one the preview shows already (its first frame while it plays): only
    // the box is fitted to it.
    m_sendView->showPreview(picture);
    // The grid's selection keeps it, for the share's thumbnail, when it is still the one tapped.
    if (auto grid = weakGrid.lock(); grid && grid->selectImageName == key)
        grid->selectImage = picture;
}

void MadeViewController::sendPictureAction()
{
    auto& grid = visibleGrid();
    logMineEvent(sendEvent(grid.collectType));
    if (m_sendViewShown)
        slideSendView(false);
    StandardShare::Picture picture;
    // May be the row's picture, the one decoded for the preview, or null. The bytes to share are
    // set separately below, as a copy of what the cache gave, so the share owns them.
    picture.image = grid.selectImage;
    // The picture's file: under its key in the cache (read here, as it was), else fetched by its
    // address when an act needs it.
    if (auto bytes = StandardShare::cachedBytes(grid.selectImageName))
        picture.file = {std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end()), grid.selectImageName};
    else
        picture.file.address = grid.selectImageUrl;
    picture.eventMessage = grid.selectImageName;
    picture.confirmsSave = true;
    picture.view = view();
    // The returned handler is kept in a member so that it lives on after this method ends.
    m_shareHandler = StandardShare::present(StandardShare::handler(std::move(picture)));
}

void MadeViewController::favoriteAction()
{
    auto& grid = visibleGrid();
    // Without a key there is no row to record, as when nothing is selected.
    if (grid.selectImageName.empty())
        return;
    LocalSaveModelPicModel model;
    model.imageName = grid.selectImageName;
    model.imageUrl = grid.selectImageUrl;
    // The collect every screen makes: recorded in one transaction, and a picture that became a
    // favourite meanwhile (another screen, another process) keeps its row and says so. A
    // favourite made here never saved the picture to the album, and still does not.
    const CollectOutcome outcome = collectPicture(model, view());
    // A collect the store could not write leaves the button to be tapped again.
    favoriteButton()->setEnabled(outcome == CollectOutcome::Failed);
}

// Clearing the selection matters as much as the slide: segmentAction would otherwise raise the
// panel again on the next return to this grid.
void MadeViewController::sendPictureHideAction()
{
    visibleGrid().clearSelection();
    slideSendView(false);
}

void MadeViewController::tapClick() { sendPictureHideAction(); }

void MadeViewController::handleSwipeUp()
{
    visibleGrid().clearSelection();
    if (m_sendViewShown)
        slideSendView(false);
}

// The grid that scrolled loses its selection in any case, but the panel belongs to the visible
// grid, so a hidden grid that scrolls must not close it.
void MadeViewController::whenMadeCollectionViewIsSwipingVCDone(MadeCollectionView& grid)
{
    grid.clearSelection();
    if (m_sendViewShown && &grid == &visibleGrid())
        slideSendView(false);
}

// MARK: Delete mode

void MadeViewController::deletePicturesAction()
{
    m_deleteMode = !m_deleteMode;
    // The button is the bar's own item, so the bar already centres it on the title's line: no
    // inset lifts its picture or its title (lifted by 15, "完成" stood above the title and the
    // picture came back 7.5 points higher than it started).
    if (m_deleteMode) {
        m_deleteButton->setTitle("完成");
        m_deleteButton->setImage(nullptr);
        m_deleteButton->setTitleEdgeInsets({0, -10, 0, 0});
    } else {
        m_deleteButton->setTitle(std::nullopt);
        m_deleteButton->setImage(kit::Image::named("delete.png"));
        m_deleteButton->setImageEdgeInsets({0, 0, 0, 0});
        m_deleteButton->setTitleEdgeInsets({0, -10, 0, -50});
    }
    // All three grids get the mode, hidden ones too, so it holds when the segment changes. The
    // reload redraws the cells with or without their crosses, and each grid passes its flag along
    // with a tap.
    for (auto& grid : m_grids) {
        grid->isShowDelete = m_deleteMode;
        grid->reloadData();
    }
}

} // namespace mirel
