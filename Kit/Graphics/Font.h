#pragma once

namespace kit {

// "The system font": the pinned family at a size in points, regular or bold. A small value;
// copy it freely.
class Font {
public:
    Font() = default;
    static Font system(double pointSize) { return Font(pointSize, false); }
    static Font boldSystem(double pointSize) { return Font(pointSize, true); }

    double pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    Font withSize(double pointSize) const { return Font(pointSize, m_bold); }

    // Measured from the pinned faces (baseline to top, baseline to bottom, one line's height).
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    bool operator==(const Font&) const = default;

private:
    Font(double size, bool bold)
        : m_size(size > 0 ? size : 0.01)
        , m_bold(bold)
    {
    }
    double m_size = 17;
    bool m_bold = false;
};

} // namespace kit
