#include "gui/qt_text.h"

#include <string>

namespace pelora {

QString grouped_count(std::int64_t count) {
    const std::string digits = std::to_string(count < 0 ? -count : count);
    // Built forwards, a comma before each full group of three that follows.
    std::string grouped = count < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return q(grouped);
}

}  // namespace pelora
