#include "app/UrlCatcher.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"

#include <algorithm>

std::string UrlCatcherFile()
{
    return AppPath() + "urls.ini";
}

std::vector<std::string> CaughtUrls()
{
    return IniCached(UrlCatcherFile())->ReadList("URLs");
}

void AddUrl(const std::string& url)
{
    TIniFile ini = IniOpen(UrlCatcherFile());
    std::vector<std::string> urls = ini.ReadList("URLs");
    if (std::find(urls.begin(), urls.end(), url) != urls.end())
        return;
    urls.push_back(url);
    ini.EraseSection("URLs");
    ini.WriteList("URLs", "", urls);
    IniCommit(ini);
}
