#pragma once
// Text and paths meet here only: UTF-8 text becomes a path and back through
// char8_t, so a Greek folder name survives on every system (the narrow
// std::filesystem conversions use the ANSI code page on Windows).
#include <filesystem>
#include <string>
#include <string_view>

namespace pelora {

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace pelora
