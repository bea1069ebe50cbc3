#include "driving_school/ocr_tax_number.h"

#include <algorithm>

namespace pelora {
namespace {

// The label written back in front of a number read again: the form the tax rule expects.
constexpr const char* TAX_LABEL = "Α.Φ.Μ.:";

bool has_digit(const std::string& word) {
    return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The words [first, end) with a margin of white around them, kept clear of the
// label before them and of the word after them: the reader needs the margin,
// and a letter of a neighbour would be read as a digit.
ocr::OcrBox number_region(const std::vector<ocr::OcrWord>& words, std::size_t first, std::size_t end) {
    ocr::OcrBox box = words[first].box;
    for (std::size_t i = first + 1; i < end; ++i) {
        box.left = std::min(box.left, words[i].box.left);
        box.top = std::min(box.top, words[i].box.top);
        box.right = std::max(box.right, words[i].box.right);
        box.bottom = std::max(box.bottom, words[i].box.bottom);
    }
    const int margin = std::max(4, (box.bottom - box.top) / 3);
    box.top -= margin;
    box.bottom += margin;
    box.left = std::max(box.left - margin, words[first - 1].box.right + 1);
    box.right =
        end < words.size() ? std::min(box.right + margin, words[end].box.left - 1) : box.right + margin;
    return box;
}

void append_words(std::string& out, const std::vector<ocr::OcrWord>& words, std::size_t first,
                  std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        if (!out.empty()) out += ' ';
        out += words[i].text;
    }
}

}  // namespace

std::string _read_tax_numbers_again(ocr::OcrEngine& engine, const std::filesystem::path& image_path,
                                    const ocr::OcrPage& page) {
    std::string text = page.text;
    std::size_t cursor = 0;  // lines come in the order of the text
    for (const auto& line : page.lines) {
        std::vector<std::string> words;
        for (const auto& word : line.words) words.push_back(word.text);
        const auto label = _find_ocr_tax_label(words);
        if (!label) continue;
        // The number: the words after the label that hold a digit, however garbled.
        const std::size_t first = label->first_word + label->word_count;
        std::size_t end = first;
        while (end < words.size() && has_digit(words[end])) ++end;
        if (end == first) continue;

        const auto number = engine.recognize_number(image_path, number_region(line.words, first, end));
        if (!number) return page.text;  // this engine has no reader for numbers
        const std::size_t at = text.find(line.text, cursor);
        if (at == std::string::npos) continue;

        std::string rewritten;
        append_words(rewritten, line.words, 0, label->first_word);
        rewritten += rewritten.empty() ? TAX_LABEL : std::string(" ") + TAX_LABEL;
        if (!number->empty()) rewritten += " " + *number;
        append_words(rewritten, line.words, end, line.words.size());
        text.replace(at, line.text.size(), rewritten);
        cursor = at + rewritten.size();
    }
    return text;
}

}  // namespace pelora
