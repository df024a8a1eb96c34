#pragma once

#include "Kit/Device/PhotoAlbum.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Navigation/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mirel {

class QPImagePickerController;

// The album list, root of the picker's stack: albums by falling type, the saved-photos album
// first while the picker asks for it, each row with poster, name, "(count)" and an arrow. The
// list (and each album's poster) is read on a worker when the screen is made and again at
// every presentation of the picker, so albums made since are listed.
class QPIPCAlbumsController : public kit::ViewController, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr double rowHeight = 57;
    static constexpr double retryDelay = 0.8;
    static constexpr int maximumRetries = 3;

    static std::shared_ptr<QPIPCAlbumsController> create(std::weak_ptr<QPImagePickerController> picker);
    const char* className() const override { return "QPIPCAlbumsController"; }

    std::shared_ptr<QPImagePickerController> imagePickerController() const { return m_picker.lock(); }
    const std::vector<kit::PhotoAlbumPtr>& assetsGroups() const { return m_assetsGroups; }
    bool isLoadingAssetsGroups() const { return m_isLoadingAssetsGroups; }
    // Reads the list again; `then` runs on the main thread once the whole list is in, unless a
    // newer read started meanwhile. A refused read empties the list and tells the picker.
    void loadAssetsGroups(std::function<void()> then = {});
    void reloadData();
    void setIsFromHome(bool value) { m_isFromHome = value; }
    bool isFromHome() const { return m_isFromHome; }

    // Both go back to the album list and push a fresh grid without animation; while no album
    // has been read they try again a little later, a few times.
    void pushAssetsControllerWithName(const std::string& name);
    void pushFirstAssetsController();
    void cancelAction();

    const std::shared_ptr<kit::TableView>& tableView() { view(); return m_tableView; }
    // Says so when a read found no album with a photo, instead of an empty white page.
    static constexpr const char* emptyText = "相册里还没有照片";
    const std::shared_ptr<kit::Label>& emptyLabel() { view(); return m_emptyLabel; }

    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return m_assetsGroups.size(); }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return rowHeight; }
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The "取消" button both picker screens put on the right of the bar.
    static std::shared_ptr<kit::Button> makeCancelButton();

private:
    explicit QPIPCAlbumsController(std::weak_ptr<QPImagePickerController> picker);
    // False when the list already holds the album.
    bool insertGroup(const kit::PhotoAlbumPtr& group);
    std::weak_ptr<QPIPCAlbumsController> weakSelf();

    std::weak_ptr<QPImagePickerController> m_picker;
    std::vector<kit::PhotoAlbumPtr> m_assetsGroups;
    // Each listed album's poster, decoded on the worker that read the list.
    std::map<const kit::PhotoAlbum*, kit::ImagePtr> m_posters;
    bool m_isLoadingAssetsGroups = false;
    std::uint64_t m_readGeneration = 0;
    bool m_isFromHome = false;
    std::shared_ptr<kit::TableView> m_tableView;
    std::shared_ptr<kit::Label> m_emptyLabel;
    bool m_readFailed = false;
};

} // namespace mirel
