/*
 * Reads pages from the program's built-in resources, marks HTML with the practice banner and picks
 * the content type by extension. The functions share no state; a caller looks up the bytes first,
 * then asks for the type, and adds the banner where that type is HTML.
 */
#include "practice/practice_pages.h"

#include <QFile>
#include <QString>

namespace pelora::practice {

std::optional<std::string> practice_page(const std::string& path) {
    if (path.empty() || path.find("..") != std::string::npos || path.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    // With or without the leading slash, a path names the same resource.
    const std::string relative = path.front() == '/' ? path.substr(1) : path;
    QFile page(QStringLiteral(":/practice/") + QString::fromStdString(relative));
    if (!page.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = page.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string with_practice_banner(const std::string& html) {
    const std::string banner = std::string("<div id=\"") + PRACTICE_BANNER_ID +
                               "\" style=\"background:#b45309;color:#fff;font:bold 15px sans-serif;"
                               "padding:6px 12px;text-align:center\">" +
                               PRACTICE_BANNER_TEXT + "</div>";
    std::size_t at = 0;
    if (const std::size_t body = html.find("<body"); body != std::string::npos) {
        const std::size_t close = html.find('>', body);
        // The banner goes after the closing bracket of the body tag, so attributes such as a class
        // stay intact; if that bracket is missing, the position remains 0.
        if (close != std::string::npos) at = close + 1;
    }
    std::string out = html;
    out.insert(at, banner);
    return out;
}

std::string practice_content_type(const std::string& path) {
    const auto ends_with = [&](const char* suffix) { return path.ends_with(suffix); };
    if (ends_with(".html") || ends_with(".htm")) return "text/html; charset=utf-8";
    if (ends_with(".js")) return "application/javascript; charset=utf-8";
    if (ends_with(".pdf")) return "application/pdf";
    return "application/octet-stream";
}

}  // namespace pelora::practice
