#pragma once
// Paragraph styles of the formal documents and the measures they share.
#include <string>

#include "documents/document_fonts.h"

namespace pelora {

inline constexpr double POINTS_PER_MM = 72.0 / 25.4;
constexpr double mm(double millimetres) { return millimetres * POINTS_PER_MM; }

inline constexpr double DOCUMENT_WIDTH = mm(160);  // width between the side margins, in points
inline constexpr const char* GRID_COLOR = "#222222";
inline constexpr const char* TEXT_COLOR = "#111111";

struct Rgb {
    double red = 0, green = 0, blue = 0;
};
// "#rrggbb" as cairo's 0..1 channels; black for anything else.
Rgb colour_from_hex(const std::string& hex);

enum class Alignment { left, centre };

struct ParagraphStyle {
    std::string name;
    const FontFace* face = nullptr;
    double size = 10;
    double leading = 12;
    Alignment alignment = Alignment::left;
    double space_before = 0;
    double space_after = 0;
    Rgb colour;
};

struct DocumentStyles {
    ParagraphStyle title, subtitle, section, body, cell_label, cell_value, statement, footnote;
};

// The eight styles on the registered faces (fonts must be registered).
DocumentStyles _styles(const FontRegistry& fonts);

}  // namespace pelora
