#include "session/StartupFiles.h"

#include "settings/DataFolders.h"
#include "text/Masks.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

std::optional<std::vector<std::string>> ReadLines(const std::string& path)
{
    QFile file(QString::fromUtf8(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::vector<std::string> lines;
    const QByteArray bytes = file.readAll();
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back(line.toStdString());
    }
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// The value after the word and one separator character: text from the given 1-based position.
std::string From(const std::string& s, size_t position)
{
    return s.size() >= position ? s.substr(position - 1) : std::string();
}

} // namespace

std::optional<TLaunchFile> ReadLaunchFile(const std::string& path)
{
    auto lines = ReadLines(path);
    if (!lines)
        return std::nullopt;
    TLaunchFile launch;
    for (const std::string& line : *lines) {
        if (StartsWith(line, "TITLE"))
            launch.Title = From(line, 7);
        else if (StartsWith(line, "SERVER"))
            launch.Server = From(line, 8);
        else if (StartsWith(line, "PORT"))
            launch.Port = From(line, 6);
        else if (StartsWith(line, "CHANNEL")) {
            launch.Channel = From(line, 9);
            if (!launch.Channel.empty() && launch.Channel.front() != '#')
                launch.Channel.insert(0, 1, '#');
        }
    }
    return launch;
}

std::optional<TLaunchFile> ReadLaunchLink(const std::string& link)
{
    const QUrl url(QString::fromStdString(link), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("irc") && scheme != QLatin1String("ircs")) || url.host().isEmpty())
        return std::nullopt;
    TLaunchFile launch;
    launch.Tls = scheme == QLatin1String("ircs");
    launch.Server = url.host().toStdString();
    if (url.port() > 0)
        launch.Port = std::to_string(url.port());
    else if (launch.Tls)
        launch.Port = "6697";
    // An unencoded '#' makes the channel the link's fragment.
    std::string channel = url.path(QUrl::FullyDecoded).mid(1).toStdString();
    if (channel.empty() && url.hasFragment())
        channel = "#" + url.fragment(QUrl::FullyDecoded).toStdString();
    channel = channel.substr(0, channel.find_first_of(",?/ "));
    if (!channel.empty() && !IsChannelName(channel))
        channel.insert(0, 1, '#');
    if (channel != "#")
        launch.Channel = channel;
    return launch;
}

std::optional<std::vector<std::string>> ReadAutoConnEntries()
{
    auto lines = ReadLines(AppPath() + "autoconn.ini");
    if (!lines)
        return std::nullopt;
    std::vector<std::string> profiles;
    for (std::string& line : *lines)
        if (!line.empty())
            profiles.push_back(std::move(line));
    return profiles;
}

std::optional<std::vector<std::string>> ReadAutoConnList()
{
    auto profiles = ReadAutoConnEntries();
    if (profiles)
        for (std::string& profile : *profiles)
            if (!QFileInfo::exists(QString::fromUtf8(profile)))
                profile = ActiveProfile();
    return profiles;
}

void WriteAutoConnList(const std::vector<std::string>& profiles)
{
    QSaveFile file(QString::fromUtf8(AppPath() + "autoconn.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const std::string& p : profiles) {
        file.write(p.data(), qint64(p.size()));
        file.write("\n");
    }
    file.commit();
}
