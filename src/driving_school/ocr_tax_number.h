#pragma once
// The tax number of a scanned page, read a second time. The Greek OCR model
// reads Greek letters well but garbles long numbers (it inserts and drops
// digits), so the number after each tax label is read again by the engine's
// reader for numbers and written back into the page text, where the usual
// rule (extract_tax_id_from_text) then finds it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ocr/ocr_engine.h"

namespace pelora {

// The tax label among the words of one recognised line.
struct OcrTaxLabel {
    std::size_t first_word = 0;
    std::size_t word_count = 0;

    bool operator==(const OcrTaxLabel&) const = default;
};

// The first tax label in a line of OCR words: "Α.Φ.Μ.:", "ΑΦΜ", "Α. Φ. Μ.:"
// and the punctuation OCR confuses with their dots and colon ("Α:Φ.Μ.:",
// "Α.Φ.Μ.;"). The label must make up whole words; nullopt when there is none.
std::optional<OcrTaxLabel> _find_ocr_tax_label(const std::vector<std::string>& words);

// The page text with the number after each tax label replaced by the engine's
// second reading, under the label "Α.Φ.Μ.:". A number that the reader is
// unsure of is left out, so that the page yields no tax number rather than a
// wrong one. The text is unchanged when the engine reports no layout or has
// no reader for numbers.
std::string _read_tax_numbers_again(ocr::OcrEngine& engine, const std::filesystem::path& image_path,
                                    const ocr::OcrPage& page);

}  // namespace pelora
