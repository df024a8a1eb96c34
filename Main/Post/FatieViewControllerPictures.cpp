#include "Main/Post/FatieViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirel {

namespace {

bool pictureListHolds(const std::vector<kit::PhotoAssetPtr>& list, const kit::PhotoAssetPtr& asset)
{
    return std::ranges::any_of(list, [&](const kit::PhotoAssetPtr& other) { return kit::sameAsset(other, asset); });
}

} // namespace

// MARK: The picker

void FatieViewController::publishCollectionViewCurrentSelectedItemAtIndexPath(const kit::IndexPath& indexPath)
{
    // Only the last tile opens the picker: the add tile, or the last picture of a full grid.
    if (m_publishCollectionView->dataList.empty() || indexPath.row != m_publishCollectionView->dataList.size() - 1)
        return;
    if (m_run.isRunning() || isRebuildingGrid())
        return;
    // The keyboard of the title or the description would stay over the album and hide its
    // "完成" bar; the title takes it back when the screen shows again.
    m_titleTextField->resignFirstResponder();
    m_descTextView->resignFirstResponder();
    // Every opening configures the shared picker completely, so its answer comes back here
    // whichever screen used it last.
    QPImagePickerPresentation presentation;
    presentation.delegate = std::weak_ptr<QPImagePickerControllerDelegate>(kit::weakFrom(this));
    presentation.shouldShowSavedPhotosOnTop = false;
    presentation.shouldChangeStatusBarStyle = true;
    presentation.selection = m_currentSelectPictures;
    presentation.maximumNumberOfPhotosToBeSelected = static_cast<unsigned>(pictureLimit());
    presentation.toolbarItemsForManagingTheSelection = std::nullopt;
    presentation.idFromHome = false;
    QPImagePickerController::sharedInstance()->present(*this, std::move(presentation), kit::bindWeak(this, &FatieViewController::pickerDidFinish),
        kit::bindWeak(this, [](FatieViewController& self, const std::optional<kit::PhotoLibrary::Error>& error) { self.pickerDidFail(!error.has_value()); }));
}

std::optional<int> FatieViewController::numberOfItemsPerRow(QPImagePickerController&, int deviceType, int orientation)
{
    // Orientations 3 and 4 are the two landscape ones.
    const bool landscape = orientation == 3 || orientation == 4;
    if (deviceType == 0)
        return landscape ? 11 : 8;
    if (!landscape)
        return 4;
    return view()->frame().width() == 480 ? 6 : 7;
}

void FatieViewController::pickerDidFinish(const std::vector<kit::PhotoAssetPtr>& assets)
{
    m_selectedPhotos = assets;
    std::vector<kit::PhotoAssetPtr> fresh;
    for (const auto& asset : assets) {
        if (asset && !pictureListHolds(m_currentSelectPictures, asset) && !pictureListHolds(fresh, asset))
            fresh.push_back(asset);
    }
    if (!fresh.empty()) {
        // New pictures join the end; a picture deselected in the same visit stays.
        m_currentSelectPictures.insert(m_currentSelectPictures.end(), fresh.begin(), fresh.end());
    } else {
        // A visit that only deselects takes the picker's choice as it stands.
        m_currentSelectPictures.clear();
        for (const auto& asset : assets)
            if (asset)
                m_currentSelectPictures.push_back(asset);
    }
    if (m_currentSelectPictures.size() > pictureLimit()) {
        std::vector<kit::PhotoAssetPtr> kept;
        for (const auto& asset : m_currentSelectPictures)
            if (pictureListHolds(assets, asset))
                kept.push_back(asset);
        m_currentSelectPictures = std::move(kept);
    }
    dismissViewControllerAnimated(true);
    reloadCollectionViewUI();
}

void FatieViewController::pickerDidFail(bool cancelled)
{
    if (cancelled) {
        m_selectedPhotos.clear();
        dismissViewControllerAnimated(true);
        return;
    }
    kit::dispatchAfter(0.5, kit::bindWeak(this, [](FatieViewController& self) { self.dismissViewControllerAnimated(true); }));
}

// MARK: The grid

kit::ImagePtr FatieViewController::tilePicture(const kit::PhotoAsset& asset, double scale)
{
    // The first frame alone, measured before it is decoded and read only as large as the tile
    // shows it (a camera JPEG at an eighth of its size, a GIF's first frame within what one
    // frame may cost, never the frames after it), then fitted to the tile's pixels: the grid
    // holds a few tens of kilobytes per photo, never a whole one. The photo itself stays in its
    // file until it is sent, as its bytes.
    auto bytes = asset.bytes();
    if (!bytes || bytes->empty())
        return nullptr;
    const int side = std::max(1, static_cast<int>(std::ceil(gridTileSide() * scale)));
    auto tile = kit::ImageDecoder::decodeForView(*bytes, scale, side, kit::ImageDecoder::Fit::Inside);
    if (!tile || !*tile || (*tile)->bitmap().isEmpty()) {
        std::fprintf(stderr, "mirel: a chosen picture cannot be shown: %s\n", tile ? "empty picture" : tile.error().c_str());
        return nullptr;
    }
    return std::move(*tile);
}

void FatieViewController::reloadCollectionViewUI()
{
    // Album files can be large: each is read and decoded at the tile's size on the worker pool,
    // one at a time, and only the latest rebuild is applied. Until it is, publishing waits (the
    // pictures to send are not known yet).
    const std::uint64_t generation = ++m_rebuildGeneration;
    ++m_rebuildsRunning;
    changeThePublishButtonStatus();
    const double scale = kit::Screen::main().scale();
    auto weak = kit::weakFrom(this);
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [weak, generation, scale, assets = m_currentSelectPictures] {
        std::vector<ReadPicture> pictures;
        int unreadable = 0;
        for (const auto& asset : assets) {
            auto tile = asset ? tilePicture(*asset, scale) : nullptr;
            if (!tile) {
                ++unreadable;
                continue;
            }
            pictures.push_back({asset, std::move(tile)});
        }
        kit::dispatchMainAsync(kit::bindWeak(weak, &FatieViewController::applyReadPictures, generation, std::move(pictures), unreadable));
    });
}

void FatieViewController::applyReadPictures(std::uint64_t generation, std::vector<ReadPicture> pictures, int unreadable)
{
    --m_rebuildsRunning;
    if (generation != m_rebuildGeneration) {
        changeThePublishButtonStatus();
        return;
    }
    // The chosen pictures and their tiles stay index for index in step, in the order chosen: a
    // picture that cannot be read leaves both.
    auto& tiles = m_publishCollectionView->dataList;
    tiles.clear();
    m_currentSelectPictures.clear();
    for (auto& picture : pictures) {
        auto tile = std::make_shared<PictureContentModel>();
        tile->img = picture.image;
        tile->isShowDelete = true;
        tiles.push_back(tile);
        m_currentSelectPictures.push_back(picture.asset);
    }
    const std::size_t chosen = m_currentSelectPictures.size();
    if (chosen >= pictureLimit()) {
        m_isComplete = true;
    } else {
        auto add = std::make_shared<PictureContentModel>();
        add->img = kit::Image::named("jianpan_add.png");
        tiles.push_back(add);
        m_isComplete = false;
    }
    m_publishCollectionView->reloadData();
    showCounter(chosen, pictureLimit() > chosen ? pictureLimit() - chosen : 0);
    changeThePublishButtonStatus();
    refreshCollectionViewFrame();
    if (unreadable > 0)
        UIUtilTool::showHUD(unreadablePictureText, 1.0, *view());
}

void FatieViewController::publishCollectionViewSelectedDeleteItemAtIndexPath(const kit::IndexPath& indexPath)
{
    const std::size_t i = indexPath.row;
    if (i >= m_currentSelectPictures.size() || i >= m_publishCollectionView->dataList.size())
        return; // the add tile carries no badge; a stale path removes nothing
    if (m_run.isRunning() || isRebuildingGrid())
        return;
    auto& tiles = m_publishCollectionView->dataList;
    tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(i));
    m_currentSelectPictures.erase(m_currentSelectPictures.begin() + static_cast<std::ptrdiff_t>(i));
    if (m_isComplete) {
        auto add = std::make_shared<PictureContentModel>();
        add->img = kit::Image::named("jianpan_add.png");
        tiles.push_back(add);
        m_isComplete = false;
    }
    changeThePublishButtonStatus();
    m_publishCollectionView->reloadData();
    const std::size_t chosen = tiles.size() - 1;
    showCounter(chosen, pictureLimit() + 1 - tiles.size());
    refreshCollectionViewFrame();
}

std::string FatieViewController::counterText(std::size_t chosen, std::size_t remaining)
{
    return "已添加" + std::to_string(chosen) + "个图片，还可以添加" + std::to_string(remaining) + "个图片";
}

void FatieViewController::showCounter(std::size_t chosen, std::size_t remaining)
{
    const std::string first = std::to_string(chosen), second = std::to_string(remaining);
    const std::string firstPart = "已添加" + first + "个图片";
    kit::TextAttributes base;
    base.font = kit::Font::system(12);
    base.foregroundColor = hexColor(0xADADAD);
    kit::AttributedString text(counterText(chosen, remaining), base);
    kit::TextAttributes green;
    green.foregroundColor = themeGreenColor();
    text.addAttributes(green, {3, first.size()});
    text.addAttributes(green, {kit::AttributedString(firstPart).length() + 6, second.size()});
    m_descLabel->setAttributedText(std::move(text));
}

double FatieViewController::gridTileSide() { return (screenWidth() - 63) / 4; }

double FatieViewController::gridHeight(std::size_t items)
{
    const double s = gridTileSide();
    return items <= 4 ? s : 2 * s + 15;
}

void FatieViewController::refreshCollectionViewFrame()
{
    m_publishCollectionView->setHeight(gridHeight(m_publishCollectionView->dataList.size()));
    m_descLabel->setTop(m_publishCollectionView->bottom() + 12);
    m_dashLine->setTop(m_descLabel->bottom() + 7.5);
    m_descTextView->setTop(m_dashLine->bottom() + 12);
}

// MARK: The publish button

bool FatieViewController::isPublishEnabled() const { return m_publishButton && m_publishButton->isEnabled(); }

void FatieViewController::changeThePublishButtonStatus()
{
    // A title and at least one picture (two tiles: a picture and the add tile, or a full grid).
    const bool ready = !m_titleTextField->text().empty() && m_publishCollectionView->dataList.size() >= 2 && !m_run.isRunning() && !isRebuildingGrid();
    if (ready)
        changeNavFinishButtonStatus();
    else
        changeNavOriginButtonStatus();
}

void FatieViewController::changeNavFinishButtonStatus() { m_publishButton->setEnabled(true); }

void FatieViewController::changeNavOriginButtonStatus() { m_publishButton->setEnabled(false); }

} // namespace mirel
