#pragma once
// How a value becomes the lines of a paragraph, and how those lines wrap.
#include <string>
#include <string_view>
#include <vector>

namespace pelora {

class FontFace;

// The text rule: outer white space removed, every line feed (also CR LF or CR)
// starts a new line so an empty line stays empty, runs of white space inside a
// line become one blank. The text is kept literally: nothing is markup. Bytes
// that are not UTF-8 become U+FFFD and other control characters are dropped,
// since they have no glyph.
std::vector<std::string> _paragraph_text(std::string_view value);

// Greedy line breaking at blanks to `width` points with the face's advances;
// a word wider than a line is cut between characters. An empty source line
// gives one empty line.
std::vector<std::string> break_lines(const std::vector<std::string>& source_lines, const FontFace& face,
                                     double size, double width);

}  // namespace pelora
