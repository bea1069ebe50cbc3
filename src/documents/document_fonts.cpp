/*
 * Loads the regular and bold font files through FreeType, wraps them as cairo faces and serves
 * text widths and scaled fonts from them. _register_fonts has to succeed before face() can return
 * anything. Each FontFace holds its cairo reference and one scaled font per size, and cairo in
 * turn holds the FreeType face. Mutexes guard both the registry and the size cache, so threads can
 * share them.
 */
#include "documents/document_fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

#include "documents/document_error.h"

namespace pelora {

namespace {

// The FreeType library lives as long as the process: cairo may release a face
// (and with it our FT_Face) from its caches at any time, even at exit.
FT_Library freetype_library() {
    static FT_Library library = [] {
        FT_Library created = nullptr;
        if (FT_Init_FreeType(&created) != 0) throw std::runtime_error("FreeType could not start");
        return created;
    }();
    return library;
}

// Cairo tells user data apart by the address of the key, not its content, so this one object has
// to serve every face.
const cairo_user_data_key_t FT_FACE_KEY{};

void release_ft_face(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// A cairo face on the TrueType file, or nullptr when FreeType cannot read it.
cairo_font_face_t* load_face(const std::filesystem::path& file) {
    FT_Face ft_face = nullptr;
    if (FT_New_Face(freetype_library(), file.string().c_str(), 0, &ft_face) != 0) return nullptr;
    // No hinting: the layout works with the outline's exact advances.
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft_face, FT_LOAD_NO_HINTING);
    // Until this call succeeds the FreeType face belongs to this function, so a failure releases
    // both, the cairo face first because it uses the other.
    if (cairo_font_face_set_user_data(face, &FT_FACE_KEY, ft_face, release_ft_face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        FT_Done_Face(ft_face);
        return nullptr;
    }
    // Cairo now owns the FreeType face: destroying the cairo face releases it through
    // release_ft_face, and a second FT_Done_Face would free it twice.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    return face;
}

}  // namespace

FontFace::FontFace(std::string name, cairo_font_face_t* face) : name_(std::move(name)), face_(face) {}

FontFace::~FontFace() {
    for (auto& [size, font] : scaled_) cairo_scaled_font_destroy(font);
    cairo_font_face_destroy(face_);
}

// The returned font is borrowed: it lives as long as this FontFace and the caller must not destroy
// it. Sizes are matched as exact doubles.
cairo_scaled_font_t* FontFace::scaled_font(double size) const {
    std::lock_guard lock(mutex_);
    auto found = scaled_.find(size);
    if (found != scaled_.end()) return found->second;
    cairo_matrix_t font_matrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&font_matrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face_, &font_matrix, &identity, options);
    cairo_font_options_destroy(options);
    // Cairo reports failure through an error object, not a null pointer. It is not cached, so a
    // later call tries again.
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        throw std::runtime_error("cairo could not scale the document font");
    }
    scaled_.emplace(size, font);
    return font;
}

double FontFace::text_width(const std::string& text, double size) const {
    if (text.empty()) return 0.0;
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled_font(size), text.c_str(), &extents);
    // The advance, unlike the inked width, counts blanks at the ends of the text.
    return extents.x_advance;
}

FontRegistry::FontRegistry(DocumentFontLocator locator) : locator_(std::move(locator)) {}

FontRegistry::~FontRegistry() = default;

// Both files are loaded before either member is set, so after a missing or unreadable font the
// registry stays unregistered and a later call can try again.
void FontRegistry::_register_fonts() {
    std::lock_guard lock(mutex_);
    if (regular_) return;
    const auto files = locator_ ? locator_() : std::nullopt;
    if (!files) throw GeneratedDocumentError(FONT_MISSING_MESSAGE);
    cairo_font_face_t* regular = load_face(files->regular);
    if (regular == nullptr) throw GeneratedDocumentError(FONT_MISSING_MESSAGE);
    cairo_font_face_t* bold = load_face(files->bold);
    if (bold == nullptr) {
        cairo_font_face_destroy(regular);
        throw GeneratedDocumentError(FONT_MISSING_MESSAGE);
    }
    regular_ = std::make_unique<FontFace>(FONT_REGULAR, regular);
    bold_ = std::make_unique<FontFace>(FONT_BOLD, bold);
}

bool FontRegistry::registered() const {
    std::lock_guard lock(mutex_);
    return regular_ != nullptr;
}

// The reference stays valid after the lock is released, because a registered face is not replaced
// while the registry lives.
const FontFace& FontRegistry::face(std::string_view name) const {
    std::lock_guard lock(mutex_);
    if (name == FONT_REGULAR && regular_) return *regular_;
    if (name == FONT_BOLD && bold_) return *bold_;
    throw std::out_of_range("no document font registered under this name");
}

FontRegistry& document_font_registry() {
    // Never destroyed: cairo's caches may still hold the faces when the process ends.
    static FontRegistry* registry = new FontRegistry();
    return *registry;
}

}  // namespace pelora
