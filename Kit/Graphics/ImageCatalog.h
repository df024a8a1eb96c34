#pragma once

#include "Kit/Graphics/Image.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace kit {

// The app's own pictures, looked up by the names the app uses. "return.png" is drawn from
// Resources/Images/return.svg at the screen's scale (librsvg), or read from
// Resources/Images/return.png when there is no drawing. Pictures are made once per scale and
// shared; any thread may ask (two asking for the same new picture at once may both draw it, and
// the first one kept is what both get).
class ImageCatalog {
public:
    static ImageCatalog& shared();

    ImagePtr imageNamed(std::string_view name);
    ImagePtr imageNamed(std::string_view name, double scale);

    // The scale pictures are drawn at unless a caller asks for another (the main screen's).
    void setDefaultScale(double scale);
    double defaultScale() const;

    // Renders SVG text at a scale; null when it cannot be read. Exposed for the drawings' tests.
    static ImagePtr renderSvg(std::string_view svg, double scale);

    void clearCache();

private:
    ImageCatalog() = default;
    ImagePtr load(const std::string& name, double scale);

    mutable std::mutex m_mutex;
    double m_scale = 2.0;
    std::map<std::pair<std::string, long>, ImagePtr> m_cache;
};

} // namespace kit
