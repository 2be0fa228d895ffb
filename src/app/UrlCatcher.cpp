#include "app/UrlCatcher.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"

namespace {
constexpr std::string_view kUrlFileName = "urls.ini";
}

std::string UrlCatcherFile()
{
    return AppPath() + std::string(kUrlFileName);
}

TUrlCatcher::TUrlCatcher(QObject* parent) : QObject(parent)
{
    FWriteTimer.setSingleShot(true);
    FWriteTimer.setInterval(WriteDelayMs);
    connect(&FWriteTimer, &QTimer::timeout, this, [this] {
        if (!Flush())
            FWriteTimer.start(); // a full disk may have room later
    });
}

TUrlCatcher::~TUrlCatcher()
{
    Flush();
}

void TUrlCatcher::Load()
{
    // Asked for every link shown: the name is compared before a new one is made.
    const std::string folder = AppPath();
    if (FFile.size() == folder.size() + kUrlFileName.size() && FFile.starts_with(folder) &&
        FFile.ends_with(kUrlFileName))
        return;
    const std::string file = folder + std::string(kUrlFileName);
    // The program folder changed: what waits belongs to the old one.
    Flush();
    FFile = file;
    FUrls.clear();
    FIndex.clear();
    FPending.clear();
    for (const std::string& url : IniCached(FFile)->ReadList("URLs"))
        Keep(url);
}

bool TUrlCatcher::Keep(const std::string& url)
{
    if (!FIndex.insert(url).second)
        return false;
    FUrls.push_back(url);
    while (FUrls.size() > MaxUrls) {
        FIndex.erase(FUrls.front());
        FUrls.pop_front();
    }
    return true;
}

void TUrlCatcher::Add(const std::string& url)
{
    Load();
    if (!Keep(url))
        return;
    FPending.push_back(url);
    // Only the newest MaxUrls can be kept, so a flood of links between two writes does not
    // pile up here either.
    if (FPending.size() >= 2 * MaxUrls)
        FPending.erase(FPending.begin(), FPending.end() - MaxUrls);
    if (!FWriteTimer.isActive())
        FWriteTimer.start();
}

std::vector<std::string> TUrlCatcher::Urls()
{
    Load();
    return {FUrls.begin(), FUrls.end()};
}

bool TUrlCatcher::Flush()
{
    if (FPending.empty())
        return true;
    return WriteMerged({});
}

bool TUrlCatcher::WriteMerged(const std::unordered_set<std::string>& gone)
{
    FWriteTimer.stop();
    // The file as it is now (another instance may have added to it), then what was caught here.
    TIniFile ini = IniOpen(FFile);
    const std::vector<std::string> onDisk = ini.ReadList("URLs");
    FUrls.clear();
    FIndex.clear();
    for (const std::string& url : onDisk)
        if (!gone.count(url))
            Keep(url);
    for (const std::string& url : FPending)
        Keep(url);
    ini.EraseSection("URLs");
    ini.WriteList("URLs", "", {FUrls.begin(), FUrls.end()});
    if (!IniCommit(ini))
        return false;
    FPending = {}; // gives back what a burst of links took
    return true;
}

bool TUrlCatcher::Remove(const std::vector<std::string>& urls)
{
    Load();
    const std::unordered_set<std::string> gone(urls.begin(), urls.end());
    std::erase_if(FPending, [&](const std::string& url) { return gone.count(url) > 0; });
    if (WriteMerged(gone))
        return true;
    // What was caught is written with the next try; the file keeps the removed ones meanwhile.
    if (!FPending.empty())
        FWriteTimer.start();
    return false;
}
