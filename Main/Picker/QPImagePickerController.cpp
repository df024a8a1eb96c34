/*
 * Keeps the one shared photo picker, configures it for each presentation and passes its result
 * back to the presenting screen. A call to present stores the settings and callbacks, shows the
 * picker, then has the album list read again; once that read answers, the grid of the named or
 * first album is pushed. The screens report back through the didFinish, didCancel and didFail
 * methods, which reset the shared selection count before calling the stored block and then the
 * delegate. The remaining methods answer layout and behaviour questions, asking the delegate first
 * where it has a say and otherwise using a default.
 */
#include "Main/Picker/QPImagePickerController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/Toolbar.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Picker/QPIPCAlbumsController.h"
#include "Main/Picker/QPIPCGridItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace mirel {

using namespace kit;

namespace {

// Guards only the pointer below, not the state of the picker it points to.
std::mutex g_sharedPickerMutex;
std::shared_ptr<QPImagePickerController> g_sharedPicker;

// A tile's side: larger on screens wider than the smallest phone's.
double itemSide(const Rect& screen)
{
    // The shorter side decides, so turning the screen does not change the tile size; a side of
    // exactly 320 still gives 75.
    return std::min(screen.size.width, screen.size.height) > 320 ? 88 : 75;
}

} // namespace

std::shared_ptr<QPImagePickerController> QPImagePickerController::sharedInstance()
{
    // Held through create as well, so two first callers cannot make two pickers. The mutex is not
    // recursive: nothing that create runs may call sharedInstance.
    std::lock_guard lock(g_sharedPickerMutex);
    // An empty toolbar list hides the grid's toolbar until a presentation brings its own choice.
    if (!g_sharedPicker)
        g_sharedPicker = create(5, true, std::vector<QPIPCToolbarItemPtr>{}, true);
    return g_sharedPicker;
}

std::shared_ptr<QPImagePickerController> QPImagePickerController::create(unsigned maximumNumberOfPhotosToBeSelected, bool shouldChangeStatusBarStyle,
    std::optional<std::vector<QPIPCToolbarItemPtr>> toolbarItems, bool shouldShowSavedPhotosOnTop)
{
    // The setup is done here and not in the constructor because the album list is handed a shared
    // pointer to the picker, which does not exist until construction is over.
    auto picker = std::shared_ptr<QPImagePickerController>(new QPImagePickerController());
    // Must be read before the style is set to light below, or switching the option off would put
    // back the light style and not the app's own.
    picker->m_oldStatusBarStyle = StatusBar::shared().style();
    picker->m_shouldChangeStatusBarStyle = shouldChangeStatusBarStyle;
    picker->m_shouldShowSavedPhotosOnTop = shouldShowSavedPhotosOnTop;
    // The app's green bar with white titles, solid, so the screens sit below it.
    NavigationBar& bar = picker->navigationBar();
    bar.setTranslucent(false);
    bar.setBarTintColor(barTintColor);
    bar.setTitleTextColor(Color::white());
    StatusBar::shared().setStyle(StatusBarStyle::LightContent);
    picker->toolbar().setTranslucent(false);
    picker->m_toolbarItems = std::move(toolbarItems);
    picker->m_maximumNumberOfPhotosToBeSelected = maximumNumberOfPhotosToBeSelected;
    picker->m_albums = QPIPCAlbumsController::create(picker);
    picker->setViewControllers({picker->m_albums}, false);
    return picker;
}

void QPImagePickerController::resetSharedForTesting()
{
    std::shared_ptr<QPImagePickerController> picker;
    {
        // The pointer is taken out under the lock, but the dismissal runs after it is released, so
        // code reached from there can call sharedInstance without deadlock.
        std::lock_guard lock(g_sharedPickerMutex);
        picker = std::move(g_sharedPicker);
    }
    if (picker)
        if (auto* presenter = picker->presentingViewController())
            presenter->dismissViewControllerAnimated(false);
    QPIPCGridItem::resetNumberOfSelections();
}

QPImagePickerController::~QPImagePickerController() = default;

std::shared_ptr<QPImagePickerController> QPImagePickerController::self()
{
    return kit::sharedFrom(this);
}

bool QPImagePickerController::present(ViewController& presenter, QPImagePickerPresentation presentation, DidFinishBlock onFinish, DidFailBlock onFail)
{
    // Up for another screen: that screen keeps its callbacks and gets the result.
    if (isPresented() || parentViewController()) {
        std::fprintf(stderr, "mirel: the photo picker is already shown; %s cannot present it\n", presenter.className());
        return false;
    }
    m_delegate = std::move(presentation.delegate);
    m_maximumNumberOfPhotosToBeSelected = presentation.maximumNumberOfPhotosToBeSelected;
    m_selection = std::move(presentation.selection);
    m_idFromHome = presentation.idFromHome;
    m_shouldShowSavedPhotosOnTop = presentation.shouldShowSavedPhotosOnTop;
    m_shouldShowPhotosWithLocationOnly = presentation.shouldShowPhotosWithLocationOnly;
    setShouldChangeStatusBarStyle(presentation.shouldChangeStatusBarStyle);
    m_toolbarItems = std::move(presentation.toolbarItemsForManagingTheSelection);
    m_didFinishBlock = std::move(onFinish);
    m_didFailBlock = std::move(onFail);
    m_pushByNameRetries = 0;
    m_pushFirstRetries = 0;
    // The grid of the last presentation must not show again, even for the moment the new
    // one takes to open.
    popToRootViewControllerAnimated(false);
    if (!presenter.presentViewController(self(), true))
        return false;
    // The library may have changed since the last presentation (an album made, access taken
    // away): read the list again and open the album once it is in.
    m_albums->setIsFromHome(m_idFromHome);
    // The answer may come after the picker is gone or dismissed. The weak pointer keeps the
    // pending read from holding it alive, and the isPresented check stops a grid being pushed on a
    // picker no longer shown.
    std::weak_ptr<QPImagePickerController> weak = self();
    m_albums->loadAssetsGroups([weak, name = std::move(presentation.albumName)] {
        auto picker = weak.lock();
        if (picker && picker->isPresented())
            picker->showAssetsControllerWithName(name);
    });
    return true;
}

void QPImagePickerController::setShouldChangeStatusBarStyle(bool value)
{
    if (value == m_shouldChangeStatusBarStyle)
        return;
    // The saved style was taken once, in create, so it is not refreshed between presentations.
    m_shouldChangeStatusBarStyle = value;
    StatusBar::shared().setStyle(value ? StatusBarStyle::LightContent : m_oldStatusBarStyle);
}

void QPImagePickerController::showAssetsControllerWithName(const std::string& name)
{
    m_albums->setIsFromHome(m_idFromHome);
    if (!name.empty())
        m_albums->pushAssetsControllerWithName(name);
    else
        m_albums->pushFirstAssetsController();
}

void QPImagePickerController::showFirstAssetsController()
{
    showAssetsControllerWithName({});
}

void QPImagePickerController::didFinishPickingAssets(const std::vector<PhotoAssetPtr>& assets)
{
    m_userIsDenied = false;
    QPIPCGridItem::resetNumberOfSelections();
    // Keep ourselves alive through callbacks that may reset or replace the shared picker.
    auto keep = self();
    // Called through a copy because the callback may present the picker again, which assigns
    // m_didFinishBlock and would destroy the function while it runs.
    auto finish = m_didFinishBlock;
    if (finish)
        finish(assets);
    if (auto delegate = m_delegate.lock())
        delegate->didFinishPickingMediaWithInfo(*this, assets);
}

void QPImagePickerController::didCancelPickingAssets()
{
    // Without an error, didFail leaves the denied flag and the navigation stack as they are, and
    // the callbacks receive nothing as the sign of a cancel.
    didFail(std::nullopt);
}

void QPImagePickerController::didFail(const std::optional<PhotoLibrary::Error>& error)
{
    // Keep ourselves alive through callbacks that may reset or replace the shared picker.
    auto keep = self();
    if (error) {
        m_userIsDenied = true;
        popToRootViewControllerAnimated(false);
    }
    QPIPCGridItem::resetNumberOfSelections();
    // Copied for the same reason as the finish block: a new presentation replaces the member.
    auto fail = m_didFailBlock;
    if (fail)
        fail(error);
    if (auto delegate = m_delegate.lock())
        delegate->didFail(*this, error);
}

int QPImagePickerController::numberOfItemsPerRow()
{
    // The default stands when the delegate is gone or gives no answer. The lower bound of 1 also
    // keeps the divisor in itemTopLeftPoint at 2 or more.
    int perRow = defaultNumberOfItemsPerRow();
    if (auto delegate = m_delegate.lock())
        if (auto answer = delegate->numberOfItemsPerRow(*this, deviceType(), interfaceOrientation()))
            perRow = *answer;
    // A row always holds at least one picture, whatever the delegate answers.
    return std::max(1, perRow);
}

int QPImagePickerController::defaultNumberOfItemsPerRow() const
{
    // Orientations 1 and 2 count as upright. With the device type and orientation this class
    // reports, both 1, the result is 4.
    const bool portrait = interfaceOrientation() == 1 || interfaceOrientation() == 2;
    if (deviceType() == 0)
        return portrait ? 8 : 12;
    return portrait ? 4 : 6;
}

int QPImagePickerController::selectionBehaviorInSingleSelectionMode()
{
    if (auto delegate = m_delegate.lock())
        if (auto answer = delegate->selectionBehaviorInSingleSelectionMode(*this))
            return *answer;
    return 0;
}

bool QPImagePickerController::shouldDisplaySelectionInformation()
{
    if (auto delegate = m_delegate.lock())
        if (auto answer = delegate->shouldDisplaySelectionInformation(*this, selectionMode()))
            return *answer;
    return true;
}

bool QPImagePickerController::shouldShowToolbarForManagingTheSelection()
{
    if (auto delegate = m_delegate.lock())
        if (auto answer = delegate->shouldShowToolbarForManagingTheSelection(*this, selectionMode()))
            return *answer;
    return true;
}

int QPImagePickerController::deviceType() const
{
    // The device profiles are all phones.
    return 1;
}

Rect QPImagePickerController::itemRect()
{
    const double side = itemSide(Screen::main().bounds());
    return {itemTopLeftPoint(), {side, side}};
}

Point QPImagePickerController::itemTopLeftPoint()
{
    const Rect screen = Screen::main().bounds();
    const double side = itemSide(screen);
    double width = screen.size.width;
    const int orientation = interfaceOrientation();
    // In orientations 3 and 4 the row runs along the longer side, so the height is used if the
    // bounds are still given upright.
    if ((orientation == 3 || orientation == 4) && screen.size.width < screen.size.height)
        width = screen.size.height;
    const int n = numberOfItemsPerRow();
    // n tiles leave n + 1 equal gaps, counting both edges. A screen 375 wide with 4 tiles of 88
    // leaves 23, and 23 / 5 rounds down to 4; rounding down keeps the row from being wider than
    // the screen.
    const double gap = std::floor((width - n * side) / (n + 1));
    return {gap, gap};
}

Rect QPImagePickerController::checkmarkFrameUsingItemFrame(const Rect& itemFrame)
{
    // In the tile's own coordinates, so only the width of itemFrame matters. For a tile 88 wide
    // the mark runs from 65 to 82, leaving 6 at the right to match the 6 at the top.
    return {itemFrame.size.width - 23, 6, 17, 17};
}

} // namespace mirel
