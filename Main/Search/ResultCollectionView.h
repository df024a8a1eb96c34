#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/TemplateModel.h"

#include <memory>
#include <string>

namespace mirel {

// The search result grid: the templates of the last search reply as cards in three columns
// (placed by ResultCollectionViewFlowLayout). A tap opens the caption maker on the template.
class ResultCollectionView : public kit::CollectionView,
                             public kit::CollectionViewDataSource,
                             public kit::CollectionViewDelegateFlowLayout {
public:
    ResultCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "ResultCollectionView"; }

    ModelList<TemplateModel>& dataList() { return m_dataList; }
    const std::string& keyWord() const { return m_keyWord; }
    void setKeyWord(const std::string& word) { m_keyWord = word; }

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::cellForItemAtIndexPath;
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return m_dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;

private:
    ModelList<TemplateModel> m_dataList;
    std::string m_keyWord;
};

} // namespace mirel
