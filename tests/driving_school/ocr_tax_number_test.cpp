#include "driving_school/ocr_tax_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driving_school/pdf_identity.h"

namespace pelora {
namespace {

namespace fs = std::filesystem;

// One line of words laid out left to right, 20 pixels a character, as an engine reports it.
ocr::OcrLine line_of(const std::vector<std::string>& words, int top) {
    ocr::OcrLine line;
    int left = 100;
    for (const auto& word : words) {
        const int right = left + 20 * static_cast<int>(word.size());
        line.words.push_back({word, {left, top, right, top + 30}});
        line.text += (line.text.empty() ? "" : " ") + word;
        left = right + 15;
    }
    return line;
}

ocr::OcrPage page_of(const std::vector<std::vector<std::string>>& lines) {
    ocr::OcrPage page;
    int top = 100;
    for (const auto& words : lines) {
        page.lines.push_back(line_of(words, top));
        page.text += page.lines.back().text + "\n\n";
        top += 60;
    }
    return page;
}

// The number reader is scripted: it gives `number` and notes the regions asked for.
class NumberReader final : public ocr::OcrEngine {
public:
    explicit NumberReader(std::optional<std::string> number) : number_(std::move(number)) {}
    std::string recognize(const fs::path&) override { return {}; }
    std::optional<std::string> recognize_number(const fs::path&, const ocr::OcrBox& region) override {
        regions.push_back(region);
        return number_;
    }
    std::vector<ocr::OcrBox> regions;

private:
    std::optional<std::string> number_;
};

const std::vector<std::vector<std::string>> CERTIFICATE = {
    {"ΕΠΩΝΥΜΟ:", "ΠΑΠΑΔΟΠΟΥΛΟΣ"}, {"Α:Φ.Μ.:", "1472583867", "Δ.Ο.Υ.:", "Αθηνών"}, {"Αθήνα,", "12/03/2026"}};

TEST(OcrTaxNumber, TheNumberAfterTheLabelIsReadAgainAndWrittenUnderTheRuleLabel) {
    const ocr::OcrPage page = page_of(CERTIFICATE);
    ASSERT_EQ(extract_tax_id_from_text(page.text), "");  // the Greek reading: a tenth digit, an odd label

    NumberReader engine("147258367");
    const std::string text = _read_tax_numbers_again(engine, "page-1.png", page);
    EXPECT_EQ(text, "ΕΠΩΝΥΜΟ: ΠΑΠΑΔΟΠΟΥΛΟΣ\n\nΑ.Φ.Μ.: 147258367 Δ.Ο.Υ.: Αθηνών\n\nΑθήνα, 12/03/2026\n\n");
    EXPECT_EQ(extract_tax_id_from_text(text), "147258367");
    EXPECT_EQ(extract_surname_from_text(text), "ΠΑΠΑΔΟΠΟΥΛΟΣ");

    // Only the number was read again, with a margin that stays clear of the label and the next word.
    ASSERT_EQ(engine.regions.size(), 1u);
    const auto& words = page.lines[1].words;
    const ocr::OcrBox& region = engine.regions[0];
    EXPECT_GT(region.left, words[0].box.right);
    EXPECT_LT(region.left, words[1].box.left);
    EXPECT_GT(region.right, words[1].box.right);
    EXPECT_LT(region.right, words[2].box.left);
    EXPECT_LT(region.top, words[1].box.top);
    EXPECT_GT(region.bottom, words[1].box.bottom);
}

// The Greek reading may be nine wrong digits; when the second reader is unsure
// the page gives no tax number at all.
TEST(OcrTaxNumber, AnUnsureSecondReadingLeavesNoNumber) {
    const ocr::OcrPage page = page_of({{"Επώνυμο:", "Νικολάου"}, {"ΑΦΜ:", "147258361"}});
    NumberReader engine("");
    const std::string text = _read_tax_numbers_again(engine, "page-1.png", page);
    EXPECT_EQ(text, "Επώνυμο: Νικολάου\n\nΑ.Φ.Μ.:\n\n");
    EXPECT_EQ(extract_tax_id_from_text(text), "");
}

TEST(OcrTaxNumber, GroupsAfterTheLabelAreReadTogetherAndKeepTheRules) {
    const ocr::OcrPage page = page_of({{"Α.", "Φ.", "Μ.:", "147", "258", "367", "12"}});
    NumberReader engine("147 258 367 12");
    const std::string text = _read_tax_numbers_again(engine, "page-1.png", page);
    ASSERT_EQ(engine.regions.size(), 1u);
    EXPECT_EQ(engine.regions[0].right, page.lines[0].words.back().box.right + 10);
    EXPECT_EQ(extract_tax_id_from_text(text), "");  // more digits after the nine: no tax number
}

TEST(OcrTaxNumber, TextStaysAsReadWithoutANumberReaderLayoutOrNumber) {
    const ocr::OcrPage page = page_of({{"ΑΦΜ:", "123456789"}, {"ΑΦΜ:", "άγνωστος"}});
    NumberReader without_reader(std::nullopt);
    EXPECT_EQ(_read_tax_numbers_again(without_reader, "page-1.png", page), page.text);

    NumberReader reader("999999999");
    ocr::OcrPage text_only{page.text, {}};
    EXPECT_EQ(_read_tax_numbers_again(reader, "page-1.png", text_only), page.text);
    const ocr::OcrPage no_digits = page_of({{"ΑΦΜ:", "άγνωστος"}, {"Α.Φ.Μ.:"}});
    EXPECT_EQ(_read_tax_numbers_again(reader, "page-1.png", no_digits), no_digits.text);
    EXPECT_TRUE(reader.regions.empty());
}

}  // namespace
}  // namespace pelora
