#include "Kit/Graphics/FontLibrary.h"

#include "Kit/Core/Digest.h"
#include "Kit/Core/Paths.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace kit {

namespace fs = std::filesystem;

namespace {

struct FaceList {
    std::string family = "Noto Sans CJK SC";
    std::string language = "zh-cn";
    std::vector<std::string> regular;
    std::vector<std::string> bold;
};

FaceList readFaceList(const fs::path& file)
{
    FaceList list;
    std::ifstream in(file);
    std::string line;
    bool sawFamily = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        std::string key = line.substr(0, space), value = line.substr(space + 1);
        fs::path p = value;
        if (key == "family" && !sawFamily) {
            list.family = value;
            sawFamily = true;
        } else if (key == "language") {
            list.language = value;
        } else if (key == "regular" || key == "bold") {
            if (p.is_relative())
                p = file.parent_path() / p;
            (key == "regular" ? list.regular : list.bold).push_back(p.string());
        }
    }
    return list;
}

std::string firstExisting(const std::vector<std::string>& candidates)
{
    for (auto& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c, ec))
            return c;
    }
    return {};
}

// The user's cache folder, not the app's home: the faces are read through links kept there for
// as long as the process runs, and a home may go away before that (tests remove theirs).
fs::path userFontCache()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return fs::path(xdg) / "mirel" / "Fonts";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "mirel" / "Fonts";
    return fs::temp_directory_path() / ("mirel-fonts-" + std::to_string(::getuid()));
}

// Fontconfig learns which characters a face covers by reading all of it, which for the CJK
// collections (ten faces a file) takes about a tenth of a second at every start. Loaded from a
// folder, the same scan is kept in a fontconfig cache. The folder holds links to the pinned
// files only, and its name carries their paths, sizes and times, so a changed font file gets a
// fresh scan. Answers false when the folder cannot be made; the caller then adds the files
// directly.
bool addFacesThroughCache(FcConfig* config, const std::vector<std::string>& files)
{
    std::error_code ec;
    std::string key;
    std::vector<fs::path> targets;
    for (const auto& file : files) {
        fs::path target = fs::canonical(file, ec);
        if (ec)
            return false;
        auto size = fs::file_size(target, ec);
        auto time = fs::last_write_time(target, ec);
        if (ec)
            return false;
        key += target.string() + "\n" + std::to_string(size) + "\n" + std::to_string(time.time_since_epoch().count()) + "\n";
        targets.push_back(target);
    }
    fs::path root = userFontCache();
    fs::path folder = root / ("faces-" + md5Hex(key, false).substr(0, 16));
    fs::path cache = root / "fontconfig";
    fs::create_directories(folder, ec);
    if (ec)
        return false;
    fs::create_directories(cache, ec);
    if (ec)
        return false;
    for (const auto& target : targets) {
        fs::path link = folder / target.filename();
        if (fs::read_symlink(link, ec) == target && !ec)
            continue;
        fs::remove(link, ec);
        fs::create_symlink(target, link, ec);
        // Another process may have made the same link at the same moment.
        if (ec && !(fs::read_symlink(link, ec) == target && !ec))
            return false;
    }
    std::string escaped;
    for (char c : cache.string()) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped.push_back(c);
        }
    }
    std::string xml = "<fontconfig><cachedir>" + escaped + "</cachedir></fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse))
        return false;
    return FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
}

} // namespace

FontLibrary& FontLibrary::shared()
{
    static FontLibrary* library = new FontLibrary(); // lives as long as the process, like Pango's caches
    return *library;
}

FontLibrary::FontLibrary()
{
    FaceList faces = readFaceList(Paths::resources() / "Fonts" / "faces.conf");
    m_family = faces.family;
    std::string regular = firstExisting(faces.regular), bold = firstExisting(faces.bold);

    FcConfig* pinned = nullptr;
    if (!regular.empty()) {
        FcConfig* config = FcConfigCreate();
        std::vector<std::string> files {regular};
        if (!bold.empty())
            files.push_back(bold);
        bool ok = addFacesThroughCache(config, files);
        if (!ok) {
            FcConfigDestroy(config);
            config = FcConfigCreate();
            ok = true;
            for (const auto& file : files)
                ok = FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())) && ok;
        }
        if (ok)
            pinned = config;
        else
            FcConfigDestroy(config);
    }
    // Making a font map has Pango load fontconfig's default set-up in a thread (every file of
    // the system's configuration and its font caches, some 10 ms) and wait for it before the
    // first text, although the pinned configuration then replaces it. With the pinned one made
    // the process's current configuration first, that load finds it and does nothing; nothing
    // else in the process uses fontconfig.
    if (pinned)
        FcConfigSetCurrent(pinned);
    m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (pinned) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m_fontMap), pinned);
        m_pinned = true;
        FcConfigDestroy(pinned); // the font map and fontconfig keep their own references
    }
    if (!m_pinned)
        std::fprintf(stderr, "kit: the pinned font faces were not found; text uses the system's fonts and may measure differently\n");

    m_context = pango_font_map_create_context(m_fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    pango_context_set_language(m_context, pango_language_from_string(faces.language.c_str()));
    pango_context_set_base_dir(m_context, PANGO_DIRECTION_LTR);
}

const PangoFontDescription* FontLibrary::description(double pointSize, bool bold)
{
    long key = std::lround(pointSize * 1024);
    auto it = m_descriptions.find({key, bold});
    if (it != m_descriptions.end())
        return it->second;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, m_family.c_str());
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(d, std::max(pointSize, 0.01) * PANGO_SCALE);
    m_descriptions.emplace(std::pair{key, bold}, d);
    return d;
}

FontLibrary::Metrics FontLibrary::metrics(double pointSize, bool bold)
{
    long key = std::lround(pointSize * 1024);
    auto it = m_metrics.find({key, bold});
    if (it != m_metrics.end())
        return it->second;
    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_font_description(layout, description(pointSize, bold));
    pango_layout_set_text(layout, "x", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    Metrics m;
    m.lineHeight = logical.height / double(PANGO_SCALE);
    m.ascent = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    m.descent = m.lineHeight - m.ascent;
    g_object_unref(layout);
    m_metrics.emplace(std::pair{key, bold}, m);
    return m;
}

} // namespace kit

#if defined(__SANITIZE_ADDRESS__)
// The font map and its fontconfig configuration live as long as the process on purpose, and
// fontconfig keeps the patterns it substitutes in caches of its own.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n";
}
#endif
