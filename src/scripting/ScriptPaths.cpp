/*
 * Resolves file and folder names given by scripts: absolute names pass through unchanged, relative
 * names go under AppPath's "Scripts/" folder, and an empty folder means that folder.
 */
#include "scripting/ScriptPaths.h"

#include "settings/DataFolders.h"

#include <QFileInfo>

std::string ScriptFolderPath()
{
    return AppPath() + "Scripts/";
}

std::string ScriptPath(const std::string& name)
{
    if (name.empty() || QFileInfo(QString::fromStdString(name)).isAbsolute())
        return name;
    return ScriptFolderPath() + name;
}

std::string ScriptFolderOf(const std::string& folder)
{
    return folder.empty() ? ScriptFolderPath() : ScriptPath(folder);
}
