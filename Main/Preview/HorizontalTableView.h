#pragma once

#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Preview/PreviewRows.h"

#include <functional>
#include <memory>
#include <string>

namespace mirel {

class HorizontalTableView;

// What the viewer hears from its pager.
class HorizontalTableViewDelegate {
public:
    virtual ~HorizontalTableViewDelegate() = default;
    // A scroll has come to rest on a page.
    virtual void scrollViewDidEndSwip(HorizontalTableView&) = 0;
    // The user pulled more than 50 points before the first picture and let go.
    virtual void scrollViewSwipToRight(HorizontalTableView&) = 0;
    // A drag ended at the end of the list.
    virtual void scrollViewSwipToLeft(HorizontalTableView&) = 0;
    // The picture of row `row` has arrived (the row's img holds it now).
    virtual void pictureDidArrive(HorizontalTableView&, std::size_t row) {}
    // The page of row `row` cannot show its picture (it shows the failure picture, and the row's
    // img holds none: not even the opener's stand-in).
    virtual void pictureDidFail(HorizontalTableView&, std::size_t row) {}
};

// One page: a zoom scroll view holding the picture at a bounded size, centred; two fingers
// zoom it (up to maxZoom times), a double tap brings it back at once.
class HorizontalTableViewCell : public kit::TableViewCell, public kit::ScrollViewDelegate {
public:
    static constexpr const char* reuseId = "horizontalTableViewCellId";
    // The zoom limit: a cap keeps the drawn picture's backing store bounded.
    static constexpr double maxZoom = 4;
    // A page's picture is decoded sharp up to this many times its shown size; zoomed further it
    // shows those pixels larger (a larger budget would let a JPEG be read larger, nothing else).
    static constexpr double loadZoom = 2;

    HorizontalTableViewCell(kit::TableViewCellStyle style, const std::string& reuseIdentifier);
    const char* className() const override { return "HorizontalTableViewCell"; }

    // What the page shows ("loading.png", or the row's picture, at first; then the page's own load,
    // fitted to the page: never the picture's file, which the viewer's acts take).
    kit::ImagePtr img;
    PreviewRow row;
    bool isFromPicArray = false;
    bool isFromLocal = false;
    // Told when a picture arrives for this page's row, or when the page cannot show one (the
    // pager forwards both to its delegate).
    std::function<void(const PreviewRow& row)> onPictureArrived;
    std::function<void(const PreviewRow& row)> onPictureFailed;

    const std::shared_ptr<kit::ScrollView>& previewScrollView() const { return m_scrollView; }
    const std::shared_ptr<kit::ImageView>& previewImgView() const { return m_imageView; }
    kit::Rect previewRect() const { return m_previewRect; }
    // The address of the last load started, empty when none.
    const std::string& loadingAddress() const { return m_address; }

    // The display size of a picture of `size` points: the longer side 241 from 120.5 on, else
    // doubled.
    static kit::Size displaySize(kit::Size size);
    void adjustFrame();
    void doubleTapRecoverAction();
    // Drops the page's picture (back to its placeholder) and forgets its load, so a page out of
    // sight keeps no picture alive.
    void releasePicture();

    std::shared_ptr<kit::View> viewForZoomingInScrollView(kit::ScrollView&) override;
    void scrollViewDidZoom(kit::ScrollView&) override;
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void initSubViews();
    void load();
    void showLoaded(const PreviewRow& forRow, kit::ImagePtr picture);
    void showFailure(const PreviewRow& forRow);
    // The page's load refused a still picture: its first frame, read within one frame's limits.
    void loadOneFrame(const std::string& address, const PreviewRow& forRow);
    void cancelOneFrame();

    kit::Rect m_previewRect;
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::ImageView> m_imageView;
    std::string m_address;
    std::shared_ptr<kit::ImageDownloadToken> m_oneFrame;
    bool m_delegateSet = false;
};

// The viewer's pager: a table turned a quarter turn anticlockwise, so its rows run left to
// right, one picture per screen width, paging by whole rows. Its content offset along the rows
// (the table's vertical offset) is 0 on the first page and grows to the right.
class HorizontalTableView : public kit::TableView, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr double pullDistance = 50;

    HorizontalTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "HorizontalTableView"; }

    // Shared with the viewer: both work on this very list.
    std::shared_ptr<PreviewList> dataList = std::make_shared<PreviewList>();
    std::weak_ptr<HorizontalTableViewDelegate> horizontalTableViewDelegate;
    bool isFromPicArray = false;
    bool isFromLocal = false;

    // Pages further than this from the shown one give their rows' pictures back.
    static constexpr std::size_t keptPages = 2;
    // The page a resting offset shows (clamped to the list), and the rows' pictures beyond
    // keptPages from it released.
    std::size_t currentPage();
    void releaseFarPictures(std::size_t around);

    // Changes to the list, shown at once: all rows replaced (laid out again where the offset
    // rests); rows added at the end, faded in; rows put in front, with the page resting on the
    // last of them (answers how many).
    void replaceRows(PreviewList rows);
    void appendRows(PreviewList rows);
    std::size_t insertRowsInFront(PreviewList rows);

    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return 0.1; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return 0.1; }
    void didEndDisplayingCell(kit::TableView&, kit::TableViewCell&, const kit::IndexPath&) override;
    void scrollViewDidEndDecelerating(kit::ScrollView&) override;
    void scrollViewWillBeginDecelerating(kit::ScrollView&) override;
    void scrollViewDidEndDragging(kit::ScrollView&, bool willDecelerate) override;

    // Makes a pager covering `area` on screen (built as (0, 0, area height, area width), turned
    // by −π/2 and moved to the area's corner).
    static std::shared_ptr<HorizontalTableView> make(const kit::Rect& area);

private:
    std::shared_ptr<HorizontalTableViewDelegate> pagerDelegate() const { return horizontalTableViewDelegate.lock(); }
};

} // namespace mirel
