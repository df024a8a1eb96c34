/*
 * Runs a pull-to-refresh header from the calls its list forwards: scrolling moves it between
 * Normal and Pulling by the list's offset, letting go far enough down starts Loading, and the
 * list's finished call returns it to Normal. setState swaps the pictures, while the scroll
 * handlers make or remove room by writing the list's top inset. A negative offset means the list
 * is pulled down. The delegate is held weakly, and every use first checks that it still exists.
 */
#include "Kit/UI/Lists/RefreshHeaderView.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Views/LayerAnimation.h"

#include <algorithm>
#include <numbers>

namespace kit {

namespace {
constexpr double kPictureBottomGap = 16; // from the header's bottom (the top of the content)
const char* const kSpinKey = "refreshSpin";

void setTopInset(ScrollView& sv, double top)
{
    EdgeInsets inset = sv.contentInset();
    inset.top = top;
    sv.setContentInset(inset);
}
} // namespace

RefreshHeaderView::RefreshHeaderView(const Rect& frame)
    : View(frame)
{
    setAutoresizingMask(FlexibleWidth);
    m_arrow = std::make_shared<ImageView>(Image::named(arrowPictureName));
    addSubview(m_arrow);
    m_spinner = std::make_shared<ImageView>(Image::named(ringPictureName));
    m_spinner->setHidden(true);
    addSubview(m_spinner);
}

RefreshHeaderView::~RefreshHeaderView() = default;

std::string RefreshHeaderView::debugDescription() const
{
    switch (m_state) {
    case State::Pulling: return "pulling";
    case State::Normal: return "normal";
    case State::Loading: return "loading";
    }
    return {};
}

void RefreshHeaderView::layoutSubviews()
{
    Rect b = bounds();
    for (auto* v : {m_arrow.get(), m_spinner.get()}) {
        Size s = v->image() ? v->image()->size() : Size {28, 28};
        // The picture's bottom edge lands 16 + 8 = 24 points above the header's. In a header 200
        // tall, a picture 28 high starts at 148 and ends at 176.
        v->setFrame({(b.width() - s.width) / 2, b.height() - kPictureBottomGap - s.height - 8, s.width, s.height});
    }
}

void RefreshHeaderView::setState(State state)
{
    switch (state) {
    case State::Pulling:
    case State::Normal:
        // Only a pull taken back asks for the date; coming from Loading leaves lastUpdated as it
        // was.
        if (state == State::Normal && m_state == State::Pulling)
            refreshLastUpdatedDate();
        m_arrow->setImage(Image::named(state == State::Pulling ? "refresh_p.png" : arrowPictureName));
        m_arrow->setHidden(false);
        m_spinner->removeAnimation(kSpinKey);
        m_spinner->setHidden(true);
        break;
    case State::Loading: {
        m_arrow->setHidden(true);
        m_spinner->setHidden(false);
        // One turn every half second for as long as it loads.
        auto spin = LayerAnimation::basic("transform.rotation");
        spin->fromValue = AnimationValue {0};
        // A full turn ends at the angle where it began, so the repeats join without a jump.
        spin->toValue = AnimationValue {2 * std::numbers::pi};
        spin->duration = 0.5;
        spin->repeatCount = LayerAnimation::forever;
        m_spinner->addAnimation(spin, kSpinKey);
        break;
    }
    }
    m_state = state;
    setNeedsLayout();
}

void RefreshHeaderView::refreshLastUpdatedDate()
{
    if (auto d = m_delegate.lock())
        m_lastUpdated = d->refreshHeaderDataSourceLastUpdated(*this);
}

bool RefreshHeaderView::isLoading()
{
    auto d = m_delegate.lock();
    return d && d->refreshHeaderDataSourceIsLoading(*this);
}

void RefreshHeaderView::refreshScrollViewDidScroll(ScrollView& sv)
{
    double y = sv.contentOffset().y;
    // At y = -40 the inset becomes 40, at -90 it stops at 60, and at 10 it is 0.
    if (m_state == State::Loading) {
        // While loading, the room at the top follows the pull, up to the loading inset.
        setTopInset(sv, std::clamp(-y, 0.0, loadingInset));
        return;
    }
    if (!sv.isDragging())
        return;
    bool loading = isLoading();
    // Pulling to -70 turns Normal into Pulling, and easing back to -50 undoes it. At exactly -65
    // neither test holds and the state stays.
    if (m_state == State::Pulling && y > -triggerDistance && y < 0 && !loading)
        setState(State::Normal);
    else if (m_state == State::Normal && y < -triggerDistance && !loading)
        setState(State::Pulling);
    // The header owns the top inset: a drag outside Loading resets another value to 0.
    if (sv.contentInset().top != 0)
        setTopInset(sv, 0);
}

void RefreshHeaderView::refreshScrollViewDidEndDragging(ScrollView& sv)
{
    bool loading = isLoading();
    if (sv.contentOffset().y <= -triggerDistance && !loading) {
        // Holds the header in case the delegate drops its last reference during the calls below.
        auto keep = weak_from_this().lock();
        setState(State::Loading);
        // With the drag over and the list at -80, an inset of 60 makes -60 the lowest offset, so
        // setContentInset also moves the list there.
        View::animate(0.2, [&] { setTopInset(sv, loadingInset); });
        // Told last: a refresh that finishes before it returns must find the header loading,
        // or it would be left spinning with nothing to stop it.
        if (auto d = m_delegate.lock())
            d->refreshHeaderDidTriggerRefresh(*this);
    }
}

void RefreshHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ScrollView& sv)
{
    View::animate(0.3, [&] { setTopInset(sv, 0); });
    setState(State::Normal);
}

} // namespace kit
