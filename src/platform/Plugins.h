#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Plug-in libraries: with plug-ins enabled, loads the library, calls the procedure with the
// six arguments (main window handle, server window handle, a 900-byte buffer holding text, a
// second 900-byte buffer, 0, 0), unloads it. The result is the procedure's return value, or
// nullopt when the library or procedure could not be found; the buffers come back in text
// and parameters.
std::optional<int> CallPlugin(const std::string& library, const std::string& procedure, std::string& text,
                              std::string& parameters, intptr_t mainWindow, intptr_t serverWindow);
