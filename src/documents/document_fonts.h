#pragma once
// The two faces of the documents, loaded once with FreeType and handed to cairo.
#include <cairo.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/fonts/font_locator.h"

namespace pelora {

inline constexpr const char* FONT_REGULAR = "HarneloArial";
inline constexpr const char* FONT_BOLD = "HarneloArialBold";

// One registered face: measures text with the face's own (unhinted) advances
// and gives the scaled font that draws it, so measuring and drawing agree.
class FontFace {
public:
    FontFace(std::string name, cairo_font_face_t* face);  // takes the reference
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& name() const { return name_; }
    // Advance width in points of `text` (UTF-8) set at `size` points.
    double text_width(const std::string& text, double size) const;
    cairo_scaled_font_t* scaled_font(double size) const;

private:
    std::string name_;
    cairo_font_face_t* face_;
    mutable std::mutex mutex_;
    mutable std::map<double, cairo_scaled_font_t*> scaled_;
};

// The faces registered under FONT_REGULAR and FONT_BOLD. Registration happens
// once; a second call is a no-op.
class FontRegistry {
public:
    explicit FontRegistry(DocumentFontLocator locator = locate_document_fonts);
    ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    // Throws GeneratedDocumentError(FONT_MISSING_MESSAGE) when the locator finds no faces.
    void _register_fonts();
    bool registered() const;
    // A face registered under `name`; throws std::out_of_range for another name.
    const FontFace& face(std::string_view name) const;

private:
    DocumentFontLocator locator_;
    mutable std::mutex mutex_;
    std::unique_ptr<FontFace> regular_;
    std::unique_ptr<FontFace> bold_;
};

// The process-wide registry that the documents use by default.
FontRegistry& document_font_registry();

}  // namespace pelora
