#pragma once
// What the window remembers between starts for the current user, in a small
// file of the data folder ("window_state.json"), never in the registry: its
// place and size, whether it was maximised, and the folder of the PDF chosen last.
#include <QRect>
#include <QString>
#include <filesystem>
#include <optional>

namespace pelora {

struct WindowMemory {
    std::optional<QRect> geometry;  // the normal (not maximised) place and size
    bool maximized = true;
    QString pdf_folder;  // empty: the file dialog's own default
};

std::filesystem::path window_memory_path();

// What the file holds; anything missing or unreadable is left at its default.
WindowMemory load_window_memory(const std::filesystem::path& path = window_memory_path());

// Rewritten in one step; a failure is ignored (nothing of the user's work is in it).
void save_window_memory(const WindowMemory& memory, const std::filesystem::path& path = window_memory_path());

}  // namespace pelora
