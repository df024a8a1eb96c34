#pragma once

#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/WeakDelegate.h"

#include <memory>

namespace kit {

class ImageView;
class RefreshHeaderView;
class ScrollView;

class RefreshHeaderViewDelegate {
public:
    virtual ~RefreshHeaderViewDelegate() = default;
    // A drag was let go far enough down while nothing loads: start loading.
    virtual void refreshHeaderDidTriggerRefresh(RefreshHeaderView&) = 0;
    virtual bool refreshHeaderDataSourceIsLoading(RefreshHeaderView&) = 0;
    // Seconds since 1970.
    virtual double refreshHeaderDataSourceLastUpdated(RefreshHeaderView&) = 0;
};

// The pull-to-refresh header: it sits above a list's content (the list adds it at a negative
// top) and follows the list's scrolling, which the list forwards to it. Pulled more than
// `triggerDistance` while dragging it turns to "pulling"; let go there while nothing loads, it
// tells its delegate to refresh, turns to "loading" and holds `loadingInset` points of room at
// the top of the list until the list says loading has finished. Normal shows a downward arrow,
// pulling an upward one, loading a spinning ring.
class RefreshHeaderView : public View {
public:
    enum class State { Pulling = 0, Normal = 1, Loading = 2 };
    static constexpr double triggerDistance = 65;
    static constexpr double loadingInset = 60;
    // Its pictures (named images): the arrow and the ring.
    static constexpr const char* arrowPictureName = "refresh_n.png";
    static constexpr const char* ringPictureName = "refresh_l.png";

    explicit RefreshHeaderView(const Rect& frame);
    ~RefreshHeaderView() override;
    const char* className() const override { return "RefreshHeaderView"; }
    std::string debugDescription() const override;

    void setDelegate(std::weak_ptr<RefreshHeaderViewDelegate> delegate) { m_delegate.set(std::move(delegate)); }
    // For a delegate that is part of `owner` (a list that is its own delegate).
    template <class Owner>
    void setDelegate(const Owner* owner, RefreshHeaderViewDelegate* delegate) { m_delegate.setSelf(owner, delegate); }

    State state() const { return m_state; }
    void setState(State state);
    // Asks the delegate when the list was last updated.
    void refreshLastUpdatedDate();
    double lastUpdated() const { return m_lastUpdated; }

    // What the list forwards.
    void refreshScrollViewDidScroll(ScrollView& scrollView);
    void refreshScrollViewDidEndDragging(ScrollView& scrollView);
    void refreshScrollViewDataSourceDidFinishedLoading(ScrollView& scrollView);

    // The pictures on show (for tests and dumps).
    const std::shared_ptr<ImageView>& arrowView() const { return m_arrow; }
    const std::shared_ptr<ImageView>& spinnerView() const { return m_spinner; }

    void layoutSubviews() override;

private:
    bool isLoading();

    WeakDelegate<RefreshHeaderViewDelegate> m_delegate;
    State m_state = State::Normal;
    double m_lastUpdated = 0;
    std::shared_ptr<ImageView> m_arrow;
    std::shared_ptr<ImageView> m_spinner;
};

} // namespace kit
