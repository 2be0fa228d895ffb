#include "session/StartupFiles.h"

#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "text/Masks.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {

std::optional<std::vector<std::string>> ReadLines(const std::string& path)
{
    // Example: "a\r\nb\n" splits into "a\r", "b" and "", which become "a" and "b"; nullopt when
    // the path is not a readable file.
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
    // The empty piece after a final newline is dropped, so a trailing newline adds no line.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

} // namespace

std::optional<TLaunchFile> ReadLaunchFile(const std::string& path, std::vector<std::string>* problems)
{
    auto say = [&](const std::string& text) {
        if (problems)
            problems->push_back("Launch file " + path + ": " + text);
    };
    // Existence, type and opening are checked one by one so that each failure gets its own
    // message; the file is closed again and then read through ReadLines.
    QFile file(QString::fromUtf8(path));
    if (!QFileInfo::exists(file.fileName())) {
        say("not found");
        return std::nullopt;
    }
    if (!QFileInfo(file).isFile()) {
        say("is not a file");
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        say("cannot be read (" + file.errorString().toStdString() + ")");
        return std::nullopt;
    }
    file.close();
    auto lines = ReadLines(path);
    if (!lines) {
        say("cannot be read");
        return std::nullopt;
    }
    static constexpr const char* kWords[] = {"TITLE", "SERVER", "PORT", "CHANNEL"};
    TLaunchFile launch;
    int number = 0;
    for (const std::string& raw : *lines) {
        ++number;
        const size_t begin = raw.find_first_not_of(" \t");
        // Blank lines, ';' comments and '[' section headers are skipped.
        if (begin == std::string::npos || raw[begin] == ';' || raw[begin] == '[')
            continue;
        const std::string line = raw.substr(begin);
        // The word, then spaces, "=" or ":" (an INI-style "SERVER = host" means the same).
        const size_t wordEnd = std::min(line.find_first_of(" \t=:"), line.size());
        const std::string word = UpperAscii(line.substr(0, wordEnd));
        auto trimmed = [](std::string text) {
            const size_t b = text.find_first_not_of(" \t");
            const size_t e = text.find_last_not_of(" \t");
            return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
        };
        std::string value = trimmed(line.substr(wordEnd));
        if (!value.empty() && (value[0] == '=' || value[0] == ':'))
            value = trimmed(value.substr(1));
        // An unknown word is reported with its line number and skipped; reading goes on.
        if (std::find(std::begin(kWords), std::end(kWords), word) == std::end(kWords)) {
            say("line " + std::to_string(number) + " \"" + raw +
                "\" is not understood (lines are SERVER host, PORT number, CHANNEL #name, TITLE text)");
            continue;
        }
        // When a word appears more than once, the last line wins.
        if (word == "TITLE")
            launch.Title = value;
        else if (word == "SERVER")
            launch.Server = value;
        else if (word == "PORT")
            launch.Port = value;
        else {
            launch.Channel = value;
            // A channel without a leading '#' gets one: "chan" becomes "#chan".
            if (!launch.Channel.empty() && launch.Channel.front() != '#')
                launch.Channel.insert(0, 1, '#');
        }
    }
    if (launch.Server.empty()) {
        say("names no server (write a line such as SERVER irc.example.net)");
        return std::nullopt;
    }
    return launch;
}

std::optional<TLaunchFile> ReadLaunchLink(const std::string& link)
{
    const QUrl url(QString::fromStdString(link), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case; a link with no host is refused.
    if (!url.isValid() || (scheme != QLatin1String("irc") && scheme != QLatin1String("ircs")) || url.host().isEmpty())
        return std::nullopt;
    TLaunchFile launch;
    launch.Tls = scheme == QLatin1String("ircs");
    launch.Server = url.host().toStdString();
    // An explicit port is kept; with none, ircs gets "6697" and irc leaves Port empty.
    if (url.port() > 0)
        launch.Port = std::to_string(url.port());
    else if (launch.Tls)
        launch.Port = "6697";
    // An unencoded '#' makes the channel the link's fragment.
    std::string channel = url.path(QUrl::FullyDecoded).mid(1).toStdString();
    if (channel.empty() && url.hasFragment())
        channel = "#" + url.fragment(QUrl::FullyDecoded).toStdString();
    // The channel ends at the first ',', '?', '/' or space, so "#a,b" keeps "#a".
    channel = channel.substr(0, channel.find_first_of(",?/ "));
    if (!channel.empty() && !IsChannelName(channel))
        channel.insert(0, 1, '#');
    // A lone "#" names no channel.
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

// Example: "bot.npf" becomes AppPath() + "bot.npf"; if that file does not exist, the active
// profile takes its place.
std::optional<std::vector<std::string>> ReadAutoConnList()
{
    auto profiles = ReadAutoConnEntries();
    if (profiles)
        for (std::string& profile : *profiles) {
            // A name without a folder ("bot.npf") is a profile of the program folder.
            if (QFileInfo(QString::fromUtf8(profile)).isRelative())
                profile = AppPath() + profile;
            if (!QFileInfo::exists(QString::fromUtf8(profile)))
                profile = ActiveProfile();
        }
    return profiles;
}

void WriteAutoConnList(const std::vector<std::string>& profiles)
{
    // QSaveFile writes to a temporary file and replaces autoconn.ini only on commit; if it cannot
    // be opened, nothing is written and nothing is reported.
    QSaveFile file(QString::fromUtf8(AppPath() + "autoconn.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const std::string& p : profiles) {
        file.write(p.data(), qint64(p.size()));
        file.write("\n");
    }
    file.commit();
}
