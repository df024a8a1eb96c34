#include "Kit/UI/Lists/CollectionReusableView.h"

namespace kit {

void CollectionReusableView::applyLayoutAttributes(const CollectionViewLayoutAttributes& a)
{
    // The frame is the untransformed one: place by centre and size, then turn.
    setTransform(AffineTransform::identity());
    setFrame(a.frame);
    if (!a.transform.isIdentity())
        setTransform(a.transform);
    setAlpha(a.alpha);
    setHidden(a.hidden);
}

} // namespace kit
