/*
 * Reads the makers' index texts into a driver version and URL, and names the current system in
 * each maker's words. The JSON readers share one pattern: parse without throwing, check the shape
 * step by step, and return nothing as soon as something is missing or of the wrong type. A caller
 * thus sees a malformed index and an index without a match the same way. The Edge reader handles
 * plain text or UTF-16 instead, and its result goes into a URL path, so its characters are
 * checked.
 */
#include "platform/drivers/driver_indexes.h"

#include <nlohmann/json.hpp>

#include "platform/drivers/program_output.h"

namespace pelora {

namespace {

using Json = nlohmann::json;

// With exceptions off, bad JSON gives a discarded value. It is not an object, so the readers'
// first shape check turns it away.
Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

// A missing member, a member that is not a string and a value that is not an object all give an
// empty text, which callers treat as absent.
std::string text_member(const Json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The chromedriver URL of one entry of a Chrome for Testing index.
std::optional<DriverDownload> chromedriver_entry(const Json& entry, const std::string& platform) {
    const std::string version = text_member(entry, "version");
    // An entry that is not an object already has an empty version and stops here. The contains
    // test must come before the brackets, because reading a missing key of a constant JSON object
    // is not allowed.
    if (version.empty() || !entry.contains("downloads") || !entry["downloads"].is_object())
        return std::nullopt;
    const auto drivers = entry["downloads"].find("chromedriver");
    if (drivers == entry["downloads"].end() || !drivers->is_array()) return std::nullopt;
    for (const auto& download : *drivers) {
        // Other platforms and entries without a URL are skipped; the first that has both wins.
        if (text_member(download, "platform") == platform && !text_member(download, "url").empty())
            return DriverDownload{version, text_member(download, "url")};
    }
    return std::nullopt;
}

// "131.0.6778.85" -> "131.0.6778".
std::string build_of(const std::string& version) {
    std::size_t dots = 0;
    for (std::size_t i = 0; i < version.size(); ++i) {
        // The third dot of 131.0.6778.85 is at index 10, so the first ten characters are returned.
        // A version with fewer than three dots comes back whole.
        if (version[i] == '.' && ++dots == 3) return version.substr(0, i);
    }
    return version;
}

// Accepts 1 to 40 characters, digits and dots. This keeps slashes and other URL characters out of
// the path built from an Edge answer.
bool only_version_characters(const std::string& text) {
    if (text.empty() || text.size() > 40) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    }
    return true;
}

}  // namespace

// Chosen by what the program was built for, not by the machine it runs on: a 32-bit Windows build
// gives win32 on 64-bit Windows too. On 64-bit ARM Linux only the geckodriver ending is filled, so
// the Chrome and Edge fetches stop with an error.
DriverPlatform this_driver_platform() {
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
    return {"win64", "WINDOWS", "edgedriver_win64.zip", "-win64.zip"};
#elif defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
    return {"win32", "WINDOWS", "edgedriver_win32.zip", "-win32.zip"};
#elif defined(__linux__) && defined(__x86_64__)
    return {"linux64", "LINUX", "edgedriver_linux64.zip", "-linux64.tar.gz"};
#elif defined(__linux__) && defined(__aarch64__)
    return {"", "", "", "-linux-aarch64.tar.gz"};
#else
    return {};
#endif
}

std::optional<DriverDownload> chromedriver_of_version(const std::string& index, const std::string& version,
                                                      const std::string& platform) {
    const Json document = parsed(index);
    if (!document.is_object() || !document.contains("versions") || !document["versions"].is_array())
        return std::nullopt;
    for (const auto& entry : document["versions"]) {
        // The first entry of that version settles it. If it lacks a download for this platform the
        // result is nothing, and chrome_download goes on to the next index.
        if (text_member(entry, "version") == version) return chromedriver_entry(entry, platform);
    }
    return std::nullopt;
}

std::optional<DriverDownload> chromedriver_of_build(const std::string& index, const std::string& version,
                                                    const std::string& platform) {
    const Json document = parsed(index);
    if (!document.is_object() || !document.contains("builds") || !document["builds"].is_object())
        return std::nullopt;
    // Builds are keyed by the first three numbers. The version returned is the entry's own, so a
    // browser at 131.0.6778.85 may get a driver with another last number.
    const auto found = document["builds"].find(build_of(version));
    if (found == document["builds"].end()) return std::nullopt;
    return chromedriver_entry(*found, platform);
}

std::optional<DriverDownload> chromedriver_of_stable(const std::string& index, int major,
                                                     const std::string& platform) {
    const Json document = parsed(index);
    if (!document.is_object() || !document.contains("channels") || !document["channels"].is_object())
        return std::nullopt;
    const auto stable = document["channels"].find("Stable");
    if (stable == document["channels"].end()) return std::nullopt;
    auto download = chromedriver_entry(*stable, platform);
    // A version whose major cannot be read compares unequal to the number and is refused as well.
    if (!download || major_version(download->version) != major) return std::nullopt;
    return download;
}

std::string edge_latest_release_path(int major, const std::string& system) {
    return "/LATEST_RELEASE_" + std::to_string(major) + "_" + system;
}

std::optional<std::string> edge_release_version(const std::string& body) {
    std::string text;
    // The casts matter where char is signed: there the byte 0xFF reads as -1 and would not equal
    // 0xFF.
    const bool little = body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF &&
                        static_cast<unsigned char>(body[1]) == 0xFE;
    const bool big = body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFE &&
                     static_cast<unsigned char>(body[1]) == 0xFF;
    if (little || big) {
        // A version is ASCII: every UTF-16 unit of it has a zero high byte.
        for (std::size_t i = 2; i + 1 < body.size(); i += 2) {
            // Takes two bytes at a time after the mark: FF FE 31 00 33 00 gives "13". A single
            // byte left over at the end is ignored.
            const char low = little ? body[i] : body[i + 1];
            const char high = little ? body[i + 1] : body[i];
            if (high != 0) return std::nullopt;
            text += low;
        }
    } else {
        text = body.starts_with("\xEF\xBB\xBF") ? body.substr(3) : body;
    }
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::nullopt;
    // A character that is not blank is known to exist by now, so the search from the end finds one
    // too.
    text = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
    if (!only_version_characters(text)) return std::nullopt;
    return text;
}

std::string edge_download_path(const std::string& version, const std::string& file) {
    return "/" + version + "/" + file;
}

std::optional<DriverDownload> geckodriver_asset(const std::string& release, const std::string& suffix) {
    const Json document = parsed(release);
    // Every name ends with an empty suffix, so without this test a system that has no asset would
    // be given the first geckodriver file.
    if (suffix.empty() || !document.is_object() || !document.contains("assets") ||
        !document["assets"].is_array())
        return std::nullopt;
    std::string version = text_member(document, "tag_name");
    // The tag v0.36.0 becomes 0.36.0, without which the character check below would refuse it.
    if (version.starts_with("v")) version.erase(0, 1);
    if (!only_version_characters(version)) return std::nullopt;
    for (const auto& asset : document["assets"]) {
        const std::string name = text_member(asset, "name");
        const std::string url = text_member(asset, "browser_download_url");
        if (name.starts_with("geckodriver-") && name.ends_with(suffix) && !url.empty())
            return DriverDownload{version, url};
    }
    return std::nullopt;
}

}  // namespace pelora
