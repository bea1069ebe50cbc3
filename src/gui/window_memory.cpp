/*
 * Turns a WindowMemory into a small JSON object on disk and back. Loading starts from the struct's
 * defaults and overwrites only what passes its checks, so one bad value does not cost the others.
 * Saving runs inside a catch-all and first moves aside a file that holds no JSON object.
 */
#include "gui/window_memory.h"

#include <nlohmann/json.hpp>

#include "app/file_io.h"
#include "app/paths.h"
#include "gui/qt_text.h"

namespace pelora {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

fs::path window_memory_path() { return DATA_DIRECTORY() / "window_state.json"; }

WindowMemory load_window_memory(const fs::path& path) {
    WindowMemory memory;
    const std::optional<std::string> text = read_file(path);
    if (!text) return memory;
    // With exceptions switched off, malformed text yields a discarded value, for which is_object()
    // is false, so one test covers both bad syntax and a wrong top-level type.
    const Json data = Json::parse(*text, nullptr, false);
    if (!data.is_object()) return memory;
    // Accepts JSON integers only: 1200 passes, while 1200.5 and "1200" count as absent. The range
    // check comes before the cast, so the value fits an int.
    const auto number = [&](const char* key) -> std::optional<int> {
        const auto found = data.find(key);
        if (found == data.end() || !found->is_number_integer()) return std::nullopt;
        const auto value = found->get<long long>();
        if (value < -100000 || value > 100000) return std::nullopt;
        return static_cast<int>(value);
    };
    const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
    // All four numbers count together: a negative x is kept, but a width of 0 drops the whole
    // rectangle.
    if (x && y && width && height && *width > 0 && *height > 0)
        memory.geometry = QRect(*x, *y, *width, *height);
    if (const auto found = data.find("maximized"); found != data.end() && found->is_boolean())
        memory.maximized = found->get<bool>();
    if (const auto found = data.find("pdf_folder"); found != data.end() && found->is_string())
        memory.pdf_folder = q(found->get<std::string>());
    return memory;
}

void save_window_memory(const WindowMemory& memory, const fs::path& path) {
    Json data = Json::object();
    // Without a geometry the four keys are left out, which loading reads back as no geometry.
    if (memory.geometry) {
        data["x"] = memory.geometry->x();
        data["y"] = memory.geometry->y();
        data["width"] = memory.geometry->width();
        data["height"] = memory.geometry->height();
    }
    data["maximized"] = memory.maximized;
    data["pdf_folder"] = memory.pdf_folder.toStdString();
    try {
        fs::create_directories(path.parent_path());
        // A damaged file is kept, set aside, never replaced.
        if (const auto existing = read_file(path);
            existing && !Json::parse(*existing, nullptr, false).is_object())
            set_aside_damaged_file(path);
        fs::path temporary = path;
        temporary += ".tmp";
        write_file_replacing(path, temporary, data.dump(2));
    } catch (...) {
    }
}

}  // namespace pelora
