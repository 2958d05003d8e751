#pragma once
// The readme beside the program is a rich-text (RTF) file. The window shows it as HTML: the text
// with its paragraphs, line breaks, bold, italic and underline; everything else of the format
// (fonts, colours, pictures, document information) is left out.
#include <string>
#include <string_view>

namespace kv {

// Never fails: what it does not understand it skips. Nesting deeper than the reader follows is
// skipped as a whole.
std::string RtfToHtml(std::string_view rtf);

}  // namespace kv
