/*
 * Writes a view and its descendants as text, parent before children, by appending to one string
 * passed down the recursion. Hidden subviews are listed too, with a mark.
 */
#include "Kit/Testing/ViewTree.h"

#include "Kit/UI/Views/View.h"

#include <cmath>
#include <cstdio>

namespace kit::driver {

namespace {

// Two decimals at most and no trailing zeros: "1.5", and "2" for 1.999 rather than "2.".
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    // The zeros go first, then a bare point: "2.00" becomes "2." and then "2". Infinity and NaN
    // print without a point and are left alone.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0", which would make
    // equal layouts look different.
    return s == "-0" ? "0" : s;
}

void dump(const View& view, int depth, std::string& out)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += view.className();
    if (view.tag() != 0)
        out += " #" + std::to_string(view.tag());
    Rect f = view.frame();
    out += " (" + number(f.x()) + "," + number(f.y()) + "," + number(f.width()) + "," + number(f.height()) + ")";
    std::string extra = view.debugDescription();
    if (!extra.empty())
        out += " " + extra;
    if (view.isHidden())
        out += " hidden";
    if (view.alpha() < 1)
        out += " alpha=" + number(view.alpha());
    if (!view.transform().isIdentity())
        out += " transformed";
    out += "\n";
    for (auto& sub : view.subviews())
        dump(*sub, depth + 1, out);
}

} // namespace

std::string dumpViewTree(const View& root)
{
    std::string out;
    dump(root, 0, out);
    return out;
}

} // namespace kit::driver
