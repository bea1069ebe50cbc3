#pragma once
// The service pages of the local copy (sites/ in the source tree), built into
// the program as resources.
#include <optional>
#include <string>

namespace pelora::practice {

// The bytes of the page at `path` ("certification/start.html"), or nothing when
// there is none. A path that climbs out of the pages ("..") has none.
std::optional<std::string> practice_page(const std::string& path);

// The content type a page is served with, from its extension.
std::string practice_content_type(const std::string& path);

}  // namespace pelora::practice
