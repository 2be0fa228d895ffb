/*
 * Loads a plug-in library for a single call and unloads it again afterwards, whether or not the
 * procedure is found.
 */
#include "platform/Plugins.h"

#include <QLibrary>

#include <algorithm>
#include <cstring>

std::optional<int> CallPlugin(const std::string& library, const std::string& procedure, std::string& text,
                              std::string& parameters, intptr_t mainWindow, intptr_t serverWindow)
{
    QLibrary lib(QString::fromStdString(library));
    if (!lib.load())
        return std::nullopt;
    using TProc = int (*)(intptr_t, intptr_t, char*, char*, int, int);
    auto proc = reinterpret_cast<TProc>(lib.resolve(procedure.c_str()));
    if (!proc) {
        lib.unload();
        return std::nullopt;
    }
    char data[900] = {};
    char params[900] = {};
    // At most 899 bytes of each string are copied, so the zero-filled buffers stay terminated;
    // longer text is cut.
    std::memcpy(data, text.data(), std::min(text.size(), sizeof data - 1));
    std::memcpy(params, parameters.data(), std::min(parameters.size(), sizeof params - 1));
    const int result = proc(mainWindow, serverWindow, data, params, 0, 0);
    // The last byte is zeroed again before the buffers are read back as C strings.
    data[sizeof data - 1] = 0;
    params[sizeof params - 1] = 0;
    text = data;
    parameters = params;
    lib.unload();
    return result;
}
