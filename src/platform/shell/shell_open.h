#pragma once
// Opening a folder or a file the way the desktop does on a double click: a
// folder in the file manager, a PDF in its viewer.
#include <filesystem>

namespace pelora {

// Hands the path to the system's default action and returns without waiting for
// the program it starts. The path is passed as one argument, never through a
// shell. Throws std::system_error when the action cannot be started.
void open_with_default_application(const std::filesystem::path& path);

}  // namespace pelora
