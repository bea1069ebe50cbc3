#pragma once
// A paragraph in one style: wraps greedily, splits between lines.
#include <string>
#include <string_view>
#include <vector>

#include "documents/flowable.h"
#include "documents/paragraph_styles.h"

namespace pelora {

class Paragraph final : public Flowable {
public:
    // `text` goes through the text rule (_paragraph_text).
    Paragraph(std::string_view text, const ParagraphStyle& style);

    double space_before() const override { return space_before_; }
    double space_after() const override { return space_after_; }
    double wrap(double width) override;
    Story split(double height) override;
    void draw(cairo_t* cr, double x, double y) const override;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    Paragraph(const ParagraphStyle& style, std::vector<std::string> wrapped, double width);

    ParagraphStyle style_;
    std::vector<std::string> source_;
    std::vector<std::string> lines_;
    double wrapped_width_ = -1;
    double space_before_;
    double space_after_;
};

}  // namespace pelora
