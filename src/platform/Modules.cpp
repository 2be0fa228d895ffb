#include "platform/Modules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

std::vector<std::string> ModulePaths(const char* file)
{
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    return {dir + "/" + file, dir + "/" NIMBAL_MODULES_FROM_BIN "/" + file};
}

bool LoadModule(const std::vector<std::string>& paths, const char* entry,
                const std::function<bool(QFunctionPointer)>& take, std::string& error)
{
    error.clear();
    for (const std::string& path : paths) {
        if (!QFileInfo::exists(QString::fromStdString(path)))
            continue;
        // Never unloaded: Qt's plug-ins that a module brings in are not made to be unloaded.
        QLibrary library(QString::fromStdString(path));
        // A module that does not fit this program fails here, not at its first call.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        const QFunctionPointer function = library.resolve(entry);
        if (!function) {
            error = library.errorString().toStdString();
            continue;
        }
        if (take(function))
            return true;
        error = path + " was built for another version of the program";
    }
    if (error.empty())
        error = (paths.empty() ? std::string("the module") : QFileInfo(QString::fromStdString(paths.front())).fileName().toStdString()) +
                " was not found beside the program or in its library folder";
    return false;
}
