#pragma once

#include "Kit/UI/Lists/CollectionViewLayoutAttributes.h"
#include "Kit/UI/Views/View.h"

#include <string>

namespace kit {

// A view a collection view hands out and takes back for reuse: cells, and the headers and
// footers of sections (supplementary views).
class CollectionReusableView : public View {
public:
    CollectionReusableView() = default;
    explicit CollectionReusableView(const Rect& frame)
        : View(frame)
    {
    }
    const char* className() const override { return "CollectionReusableView"; }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }

    virtual void prepareForReuse() {}
    // Takes frame, alpha, hidden flag and transform from the layout.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);

private:
    std::string m_reuseIdentifier;
};

using CollectionReusableViewPtr = std::shared_ptr<CollectionReusableView>;

} // namespace kit
