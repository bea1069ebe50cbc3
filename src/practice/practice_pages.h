#pragma once
// The service pages of the local copy (sites/ in the source tree), built into
// the program as resources.
#include <optional>
#include <string>

namespace pelora::practice {

// The bytes of the page at `path` ("certification/start.html"), or nothing when
// there is none. A path that climbs out of the pages ("..") has none.
std::optional<std::string> practice_page(const std::string& path);

inline constexpr const char* PRACTICE_BANNER_TEXT = "ΕΞΑΣΚΗΣΗ — τοπικό αντίγραφο, τίποτα δεν αποστέλλεται";
inline constexpr const char* PRACTICE_BANNER_ID = "pelora-practice-banner";

// `html` with the practice banner as the first thing in its body (at the start
// when it has no body tag). The banner is plain text in the page's flow, not a
// button, link or label, so nothing on the page is covered or renamed by it.
std::string with_practice_banner(const std::string& html);

// The content type a page is served with, from its extension.
std::string practice_content_type(const std::string& path);

}  // namespace pelora::practice
