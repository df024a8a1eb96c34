/*
 * Reads the photo albums on a worker, sorts them on the main thread and shows them as rows that
 * lead to a photo grid. The list, the posters and the loading flags change only on the main
 * thread, and a generation number ties each result to the read that asked for it. The push methods
 * may be called before the first read is in, so they retry on a timer, with the tries counted in
 * the picker. Failure and cancelling are reported to the picker, which is held weakly.
 */
#include "Main/Picker/QPIPCAlbumsController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/Font.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>

namespace mirel {

using namespace kit;

namespace {

constexpr std::int64_t posterTag = 1000;
constexpr std::int64_t nameTag = 1001;
constexpr std::int64_t countTag = 1002;

} // namespace

std::shared_ptr<QPIPCAlbumsController> QPIPCAlbumsController::create(std::weak_ptr<QPImagePickerController> picker)
{
    // The read starts after construction, not in the constructor, because it needs a weak pointer
    // to a controller that a shared_ptr already owns.
    auto albums = std::shared_ptr<QPIPCAlbumsController>(new QPIPCAlbumsController(std::move(picker)));
    albums->loadAssetsGroups();
    return albums;
}

QPIPCAlbumsController::QPIPCAlbumsController(std::weak_ptr<QPImagePickerController> picker)
    : m_picker(std::move(picker))
{
    setTitle("照片");
}

std::weak_ptr<QPIPCAlbumsController> QPIPCAlbumsController::weakSelf()
{
    return kit::sharedFrom(this);
}

// Built without a target: each screen adds its own cancel action to the button it gets.
std::shared_ptr<Button> QPIPCAlbumsController::makeCancelButton()
{
    auto button = std::make_shared<Button>(Rect{0, 0, 45, 45});
    button->setBackgroundColor(Color::clear());
    button->setTitle("取消");
    button->setTitleColor(Color::white());
    button->titleLabel()->setFont(Font::system(15));
    // The negative right inset moves the title towards the edge of the bar.
    button->setTitleEdgeInsets({0, 0, 0, -18});
    return button;
}

void QPIPCAlbumsController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_tableView = std::make_shared<TableView>(view()->bounds());
    m_tableView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    // The table gets weak pointers, since the controller owns the table and strong ones would keep
    // both alive for good.
    auto self = kit::sharedFrom(this);
    m_tableView->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_tableView->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    view()->addSubview(m_tableView);
    m_emptyLabel = std::make_shared<Label>(Rect{15, 0, view()->bounds().width() - 30, 120});
    m_emptyLabel->setAutoresizingMask(FlexibleWidth);
    m_emptyLabel->setText(emptyText);
    m_emptyLabel->setFont(Font::system(15));
    m_emptyLabel->setTextColor(Color::rgb255(183, 183, 183));
    m_emptyLabel->setTextAlignment(TextAlignment::Center);
    view()->addSubview(m_emptyLabel);
    // The read begun in create may still be running here; this call sets the first state of the
    // empty label, hidden while loading.
    reloadData();
    auto cancel = makeCancelButton();
    cancel->addTarget(this, TouchUpInside, [this](Control&) { cancelAction(); });
    navigationItem()->setRightBarButtonItem(BarButtonItem::withCustomView(cancel));
}

void QPIPCAlbumsController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The grid's toolbar has no business on the album list.
    if (auto* nav = navigationController())
        nav->setToolbarHidden(true, true);
}

// The worker collects albums and posters into a shared vector, and a single block on the main
// thread then swaps them in. Until that block runs, the old list stays on screen. A failed read
// never calls `then`.
void QPIPCAlbumsController::loadAssetsGroups(std::function<void()> then)
{
    // A newer read supersedes one still under way: only the last one's list and outcome count.
    const std::uint64_t generation = ++m_readGeneration;
    m_isLoadingAssetsGroups = true;
    // Held weakly, so a slow read does not keep a closed album screen alive.
    std::weak_ptr<QPIPCAlbumsController> weakSelf = this->weakSelf();
    dispatchGlobalAsync(QueuePriority::Background, [weakSelf, generation, then = std::move(then)] {
        // Albums that hold anything at all (before the photos-only filter), each with its
        // poster, decoded here once: the rows only show it.
        auto found = std::make_shared<std::vector<std::pair<PhotoAlbumPtr, ImagePtr>>>();
        PhotoLibrary::shared().enumerateGroups(
            PhotoAlbum::TypeAll,
            [weakSelf, generation, found, then](const PhotoAlbumPtr& group) {
                // A null group marks the end of the enumeration, and only then is the collected
                // list handed to the main thread.
                if (group) {
                    if (group->numberOfAssets() > 0)
                        found->emplace_back(group, group->posterImage());
                    return;
                }
                dispatchMainAsync([weakSelf, generation, found, then] {
                    // The number is compared here, on the main thread where it is also raised. If
                    // read 1 ends after read 2 has begun, the generation is 2 and the result of
                    // read 1 is dropped, its `then` included.
                    auto self = weakSelf.lock();
                    if (!self || self->m_readGeneration != generation)
                        return;
                    self->m_assetsGroups.clear();
                    // Posters are keyed by raw album pointer, so they must be cleared together
                    // with the list that keeps those albums alive.
                    self->m_posters.clear();
                    for (const auto& [album, poster] : *found) {
                        // The poster is stored only for an album that went into the list; a
                        // duplicate's pointer would have no owner there.
                        if (self->insertGroup(album))
                            self->m_posters[album.get()] = poster;
                    }
                    self->m_isLoadingAssetsGroups = false;
                    self->m_readFailed = false;
                    self->reloadData();
                    if (then)
                        then();
                });
            },
            [weakSelf, generation](const PhotoLibrary::Error& error) {
                dispatchMainAsync([weakSelf, generation, error] {
                    auto self = weakSelf.lock();
                    if (!self || self->m_readGeneration != generation)
                        return;
                    self->m_isLoadingAssetsGroups = false;
                    // Keeps the empty label hidden, since a refused read says nothing about
                    // whether there are photos.
                    self->m_readFailed = true; // the picker reports it to its caller
                    self->m_assetsGroups.clear();
                    self->m_posters.clear();
                    self->reloadData();
                    if (auto picker = self->imagePickerController())
                        picker->didFail(error);
                });
            });
    });
}

// Keeps the list ordered by falling type while albums arrive one by one. With types 8 and 2
// listed, a 4 passes the 8 and goes in before the 2. The comparison is strict, so albums of equal
// type stay in the order they were read.
bool QPIPCAlbumsController::insertGroup(const PhotoAlbumPtr& group)
{
    // Compares with isSameAlbum, not by pointer, so two objects for one album count as a
    // duplicate.
    auto held = [&](const PhotoAlbumPtr& candidate) {
        return std::any_of(m_assetsGroups.begin(), m_assetsGroups.end(), [&](const PhotoAlbumPtr& g) { return g->isSameAlbum(*candidate); });
    };
    if (held(group))
        return false;
    auto picker = imagePickerController();
    const bool savedFirst = picker && picker->shouldShowSavedPhotosOnTop();
    const int type = group->type();
    if (savedFirst && type == PhotoAlbum::TypeSavedPhotos) {
        m_assetsGroups.insert(m_assetsGroups.begin(), group);
        return true;
    }
    for (auto it = m_assetsGroups.begin(); it != m_assetsGroups.end(); ++it) {
        // Skips the saved-photos album at the front; without this, an album of a higher type would
        // be inserted ahead of it.
        if (savedFirst && (*it)->type() == PhotoAlbum::TypeSavedPhotos)
            continue;
        if ((*it)->type() < type) {
            m_assetsGroups.insert(it, group);
            return true;
        }
    }
    // No listed album has a lower type, or the list is empty, so the new one goes last.
    m_assetsGroups.push_back(group);
    return true;
}

// Both views are null until viewDidLoad, so a read that ends earlier only fills the list, and
// viewDidLoad shows it. The empty label needs a read that is finished, did not fail and found
// nothing.
void QPIPCAlbumsController::reloadData()
{
    if (m_tableView)
        m_tableView->reloadData();
    if (m_emptyLabel)
        m_emptyLabel->setHidden(m_isLoadingAssetsGroups || m_readFailed || !m_assetsGroups.empty());
}

std::shared_ptr<TableViewCell> QPIPCAlbumsController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    const double width = Screen::main().bounds().size.width;
    auto cell = table.dequeueReusableCell("Cell");
    // The subviews are built once per cell and later found again by tag, so a reused cell only
    // gets new content.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
        cell->setFrame({0, 0, width, rowHeight});
        auto poster = std::make_shared<ImageView>(Rect{0, 0, 57, 57});
        poster->setTag(posterTag);
        poster->setContentMode(ContentMode::ScaleAspectFill);
        poster->setClipsToBounds(true);
        auto name = std::make_shared<Label>(Rect{72, 0, width - 102, 57});
        name->setTag(nameTag);
        name->setFont(Font::boldSystem(15));
        name->setTextColor(Color::rgb255(50, 50, 50));
        auto count = std::make_shared<Label>(Rect{72, 0, width - 102, 57});
        count->setTag(countTag);
        count->setFont(Font::system(15));
        count->setTextColor(Color::rgb255(183, 183, 183));
        const double height = cell->frame().size.height;
        auto arrow = std::make_shared<ImageView>(Image::named("arrow_cell.png"));
        arrow->setFrame({width - 26, (height - 11) / 2, 11, 19});
        auto line = std::make_shared<View>(Rect{72, 56.5, width - 72, 0.5});
        line->setBackgroundColor(Color::rgb255(181, 181, 181));
        for (const auto& part : std::vector<std::shared_ptr<View>>{poster, name, count, arrow, line})
            cell->contentView()->addSubview(part);
    }
    if (indexPath.row >= m_assetsGroups.size())
        return cell;
    const auto& group = m_assetsGroups[indexPath.row];
    // The filter must be set before the count is read, so that the number in brackets counts
    // photos only.
    group->setFilter(PhotoAlbum::Filter::PhotosOnly);
    auto name = std::static_pointer_cast<Label>(cell->viewWithTag(nameTag));
    auto count = std::static_pointer_cast<Label>(cell->viewWithTag(countTag));
    auto poster = std::static_pointer_cast<ImageView>(cell->viewWithTag(posterTag));
    name->setText(group->name());
    // The count follows the name: a name 60 points wide puts it at 72 + 60 + 10 = 142. The width
    // is measured with the same bold font the name label uses.
    const double nameWidth = UIUtilTool::calculationTextSizeWithFont(Font::boldSystem(15), group->name()).width;
    name->setFrame({72, 0, nameWidth, 57});
    count->setText(kit::format("(%ld)", static_cast<long>(group->numberOfAssets())));
    Rect countFrame = count->frame();
    countFrame.origin.x = 72 + nameWidth + 10;
    count->setFrame(countFrame);
    auto found = m_posters.find(group.get());
    // Null is set on purpose when there is no poster, or a reused cell would keep the picture of
    // another album.
    poster->setImage(found != m_posters.end() ? found->second : nullptr);
    return cell;
}

void QPIPCAlbumsController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row >= m_assetsGroups.size())
        return;
    if (auto* nav = navigationController())
        nav->pushViewController(QPIPCAssetsController::create(m_picker, m_assetsGroups[indexPath.row]), true);
}

// Returns to the album list first, even when it then has to wait for the read. The first album
// with the name is opened; when none matches, the album list stays on screen.
void QPIPCAlbumsController::pushAssetsControllerWithName(const std::string& name)
{
    if (name.empty())
        return;
    auto picker = imagePickerController();
    if (!picker)
        return;
    picker->popToRootViewControllerAnimated(false);
    if (m_assetsGroups.empty()) {
        // One call plus three retries 0.8 seconds apart cover about 2.4 seconds. The counter lives
        // in the picker and is not reset here, so later calls share the same allowance.
        if (picker->pushByNameRetries() < maximumRetries) {
            ++picker->pushByNameRetries();
            dispatchAfter(retryDelay, kit::bindWeak(weakSelf(), &QPIPCAlbumsController::pushAssetsControllerWithName, name));
        }
        return;
    }
    auto found = std::find_if(m_assetsGroups.begin(), m_assetsGroups.end(), [&](const PhotoAlbumPtr& g) { return g->name() == name; });
    if (found != m_assetsGroups.end())
        picker->pushViewController(QPIPCAssetsController::create(m_picker, *found), false);
}

void QPIPCAlbumsController::pushFirstAssetsController()
{
    auto picker = imagePickerController();
    if (!picker)
        return;
    if (!m_assetsGroups.empty()) {
        // Going by name finds this same album, as the search starts at the front of the list.
        pushAssetsControllerWithName(m_assetsGroups.front()->name());
        return;
    }
    // Counted apart from the retries by name, so neither kind of wait uses up the other's tries.
    if (picker->pushFirstRetries() < maximumRetries) {
        ++picker->pushFirstRetries();
        dispatchAfter(retryDelay, kit::bindWeak(weakSelf(), &QPIPCAlbumsController::pushFirstAssetsController));
    }
}

void QPIPCAlbumsController::cancelAction()
{
    if (auto picker = imagePickerController())
        picker->didCancelPickingAssets();
}

} // namespace mirel
