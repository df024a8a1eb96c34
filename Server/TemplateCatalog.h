#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mirel::server {

// The sample server's template catalogue, seeded from Server/Fixtures/catalog.json: categories
// with their labels and filters, still and animated templates with caption rectangles and
// suggested captions, the recommended and hot lists, the newest-templates updates and the hot
// search words. Every operation returns the whole reply. Thread-safe.
class TemplateCatalog {
public:
    static std::expected<std::unique_ptr<TemplateCatalog>, std::string> load(const std::filesystem::path& fixtureFile);

    static constexpr std::size_t kPageSize = 20;
    static constexpr std::size_t kAnimatedPageSize = 12;

    kit::Json categories() const;                                     // template/cls/
    kit::Json labelHome(std::int64_t labelId) const;                  // template/label/<id>/home
    // template/label/<id>/content and template/label/<id>/home/<filter>: "page" from 0, "seq" 0 hot, 1 newest.
    kit::Json labelContent(std::int64_t labelId, std::optional<std::int64_t> filterId, long page, long seq) const;
    kit::Json hotList(long cls) const;                                // template/hot/list/: 0 hot now, 1 most used
    kit::Json newsList() const;                                       // template/news/list/
    kit::Json click(std::int64_t templateId);                         // template/click
    kit::Json animation(bool popular, std::int64_t cursor) const;     // template/animation/popular|latest
    kit::Json recommend(long page) const;                             // template/recommend/list/
    kit::Json hotWords() const;                                       // template/tag
    kit::Json search(const std::string& words) const;                 // template/search/list

private:
    struct Template {
        std::int64_t id = 0;
        std::string title, text;
        kit::Json withText = kit::Json::array();
        long style = 0;
        std::int64_t label = 0;
        std::vector<std::int64_t> filters;
        std::int64_t num = 0;
        std::int64_t time = 0;
        bool hot = false, recommended = false, gif = false, playTag = false;
    };
    struct Label {
        std::int64_t id = 0;
        std::string name;
        kit::Json filters = kit::Json::array();
    };
    struct Category {
        long id = 0;
        std::string name;
        std::vector<Label> labels;
    };

    kit::Json templateJson(const Template& t) const;
    kit::Json templateList(const std::vector<const Template*>& list) const;
    std::vector<const Template*> select(bool (*keep)(const Template&)) const;
    std::vector<const Template*> ordered(std::vector<const Template*> list, long seq) const;

    mutable std::mutex m_mutex;
    std::vector<Category> m_categories;
    std::vector<Template> m_templates;
    kit::Json m_news = kit::Json::array();
    kit::Json m_announce = kit::Json::object();
    kit::Json m_hotWords = kit::Json::array();
};

} // namespace mirel::server
