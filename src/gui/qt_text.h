#pragma once
// Text between the core (UTF-8 std::string) and the widgets (QString), and the
// counts of the window's profile messages.
#include <QString>
#include <cstdint>
#include <string_view>

namespace pelora {

// UTF-8 text of the core as a QString.
inline QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 12345 as "12,345": counts in the window's profile messages.
QString grouped_count(std::int64_t count);

}  // namespace pelora
