#pragma once

#include <map>
#include <string>
#include <utility>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoFontMap PangoFontMap;

namespace kit {

// The process's one text set-up: the pinned faces loaded into a private fontconfig
// configuration, a Pango font map bound to it, and one Pango context with hinting off and
// unrounded glyph positions, so text measures the same on every machine with the same faces.
// Built on first use (scanning the faces takes tens of milliseconds); main thread only.
class FontLibrary {
public:
    static FontLibrary& shared();

    PangoContext* context() const { return m_context; }
    const std::string& family() const { return m_family; }
    // False when the pinned faces were not found; text then falls back to the system's fonts.
    bool hasPinnedFaces() const { return m_pinned; }

    // A cached description of the family at an absolute size in points.
    const PangoFontDescription* description(double pointSize, bool bold);

    struct Metrics {
        double ascent = 0;
        double descent = 0;
        double lineHeight = 0; // the logical height of one line of text
    };
    Metrics metrics(double pointSize, bool bold);

    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

private:
    FontLibrary();
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    std::string m_family = "Noto Sans CJK SC";
    bool m_pinned = false;
    std::map<std::pair<long, bool>, PangoFontDescription*> m_descriptions;
    std::map<std::pair<long, bool>, Metrics> m_metrics;
};

} // namespace kit
