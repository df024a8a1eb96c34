#pragma once

#include "Kit/Graphics/AttributedString.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kit {

// Reads the small part of RTF the app's own documents are written in into attributed text:
//
//   {\rtf1\ansi\deff0 {\fonttbl{\f0 ...;}} {\colortbl ;\red50\green50\blue50;}
//    \pard\plain\fs30\cf1 \b Title\b0\par Text with \u20320?\u22909? and \{braces\}.\par}
//
// Paragraphs (\par, \line), bold (\b, \b0), sizes (\fs, in half points), colours (\cf over the
// colour table; 0 is the default colour), Unicode escapes (\uN with \ucN fallback characters,
// surrogate pairs joined), \'hh as a Latin-1 character, \tab, \pard, \plain, \f, groups that
// keep their character settings, and the header words \rtf1, \ansi, \ansicpgN, \deffN. Anything
// else (another control word or destination, a byte outside printable ASCII, a control
// character however it is written, an unbalanced brace, a colour index past the table, a lone
// surrogate, text after the document's group) is refused with an error that names what and
// where, rather than shown half-understood.
//
// Reading takes time in proportion to the document's size, whatever it holds (runs merge only at
// the end of the text read so far).
//
// Where the document says nothing, `defaults` apply (the caller's font and colour); a size or
// bold flag the document sets keeps the other half of the default font.
class RichTextReader {
public:
    // Documents are a few pages; anything far larger is not one of them.
    static constexpr std::size_t maxInputBytes = 1 << 20;
    static constexpr int maxGroupDepth = 32;
    // \fs in half points: 1 to 400 (0.5 to 200 points).
    static constexpr int maxHalfPoints = 400;

    static std::expected<AttributedString, std::string> read(std::string_view rtf, const TextAttributes& defaults = {});

    // The words of a document that could not be read, without their look: control words, control
    // characters and the font and colour tables dropped, paragraphs and escapes kept, invalid
    // UTF-8 replaced.
    // Input that is not RTF at all is taken as plain text. Never fails.
    static AttributedString plainText(std::string_view rtf, const TextAttributes& defaults = {});

    // read(), or plainText() when read() refuses the document.
    static AttributedString readOrPlainText(std::string_view rtf, const TextAttributes& defaults = {});
};

} // namespace kit
