#pragma once
// Paths to and from QString through UTF-8, never the ANSI code page (a Greek
// Windows user folder must survive the round trip).
#include <QString>
#include <filesystem>
#include <string>

namespace pelora {

inline std::filesystem::path path_from_qstring(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

inline QString qstring_from_path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
}

}  // namespace pelora
