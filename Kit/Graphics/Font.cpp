/*
 * Looks up a font's vertical measures in the shared library by size and weight; the first use
 * builds that library.
 */
#include "Kit/Graphics/Font.h"

#include "Kit/Graphics/FontLibrary.h"

namespace kit {

double Font::ascender() const { return FontLibrary::shared().metrics(m_size, m_bold).ascent; }
double Font::descender() const { return FontLibrary::shared().metrics(m_size, m_bold).descent; }
double Font::lineHeight() const { return FontLibrary::shared().metrics(m_size, m_bold).lineHeight; }

} // namespace kit
