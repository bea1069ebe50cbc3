/*
 * Builds the eight styles from the registered faces and the shared text colour. The styles point
 * to the registry's faces without owning them, so the registry must outlive the styles and the
 * paragraphs that copy them.
 */
#include "documents/paragraph_styles.h"

namespace pelora {

Rgb colour_from_hex(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#') return {};
    // Reads two hex digits from `at` and scales them: "11" is 17, and 17 / 255 is about 0.067.
    auto channel = [&](std::size_t at) {
        try {
            return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0;
        } catch (const std::exception&) {
            return 0.0;
        }
    };
    return {channel(1), channel(3), channel(5)};
}

// After name and face, each row gives size, leading, alignment, space before, space after and
// colour, with the measures in points.
DocumentStyles _styles(const FontRegistry& fonts) {
    const FontFace* regular = &fonts.face(FONT_REGULAR);
    const FontFace* bold = &fonts.face(FONT_BOLD);
    const Rgb text = colour_from_hex(TEXT_COLOR);
    // Cell styles carry no spaces: inside a cell only the padding counts.
    return DocumentStyles{
        .title = {"FormalDocumentTitle", bold, 16, 19, Alignment::centre, 0, 3, text},
        .subtitle = {"FormalDocumentSubtitle", bold, 11, 14, Alignment::centre, 0, 8, text},
        .section = {"FormalDocumentSection", bold, 10, 13, Alignment::left, 4, 6, text},
        .body = {"FormalDocumentBody", regular, 9.4, 13, Alignment::left, 6, 5, text},
        .cell_label = {"FormalCellLabel", bold, 8.1, 9.7, Alignment::left, 0, 0, text},
        .cell_value = {"FormalCellValue", regular, 8.4, 10, Alignment::left, 0, 0, text},
        .statement = {"FormalStatement", regular, 9.6, 13.5, Alignment::left, 3, 6, text},
        .footnote = {"FormalFootnote", regular, 6.8, 8.7, Alignment::left, 6, 4, text},
    };
}

}  // namespace pelora
