// Liberation Sans from Debian's fonts-liberation2 (Arial's metrics): first at
// its Debian path, else wherever fontconfig knows the exact family to be.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/fonts/font_locator.h"

namespace pelora {

namespace {

constexpr const char* DEBIAN_LIBERATION_FOLDER = "/usr/share/fonts/truetype/liberation2";
constexpr const char* FAMILY = "Liberation Sans";

// The file of the family's face of the given weight, only when fontconfig has
// that very family (it would otherwise offer a substitute).
std::optional<std::filesystem::path> fontconfig_file(FcConfig* config, int weight) {
    // Both patterns are held by unique_ptr with fontconfig's own destroy function, so each early
    // return below frees them.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(FAMILY));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
    // rules first and then the defaults for whatever is still unset.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(config, pattern.get(), &result),
                                                                  FcPatternDestroy);
    if (!match || result != FcResultMatch) return std::nullopt;
    // The strings fetched here belong to the match pattern and end with it; the path returned at
    // the end holds a copy.
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int found_weight = 0;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        std::strcmp(reinterpret_cast<const char*>(family), FAMILY) != 0)
        return std::nullopt;
    // A family that lacks the weight asked for is matched with another of its faces. Without this
    // check a system that has only the regular face would pass it off as the bold one.
    if (FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &found_weight) != FcResultMatch ||
        found_weight != weight)
        return std::nullopt;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    return std::filesystem::path(reinterpret_cast<const char*>(file));
}

std::optional<DocumentFontFiles> fontconfig_fonts() {
    // This configuration is loaded for this call and owned by it, so it is destroyed below once
    // both lookups are done. The paths found are copies and stay valid.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return std::nullopt;
    std::optional<DocumentFontFiles> files;
    const auto regular = fontconfig_file(config, FC_WEIGHT_REGULAR);
    const auto bold = fontconfig_file(config, FC_WEIGHT_BOLD);
    // One face alone is not enough: the result stays empty unless both weights were found.
    if (regular && bold) files = DocumentFontFiles{*regular, *bold};
    FcConfigDestroy(config);
    return files;
}

}  // namespace

std::optional<DocumentFontFiles> locate_document_fonts() {
    // The Debian folder counts only when it holds both files. If one is missing, both faces are
    // looked up through fontconfig, so the two sources are not mixed.
    if (auto files = document_fonts_in(DEBIAN_LIBERATION_FOLDER, "LiberationSans-Regular.ttf",
                                       "LiberationSans-Bold.ttf"))
        return files;
    return fontconfig_fonts();
}

}  // namespace pelora
