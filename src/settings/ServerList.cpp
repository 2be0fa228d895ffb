/*
 * Looks up and merges the server list kept in the program folder. GetNetwork reads the "Networks"
 * count list and each network's own count list through IniCached, and compares host parts
 * case-insensitively. FirstPort turns a port list into one port number. ImportServerList reads
 * another file in either of two layouts, edits a copy of Servers.ini obtained from IniOpen and
 * saves it with IniCommit. ImportNotifyList only reads its source and appends to the caller's
 * vector.
 */
#include "settings/ServerList.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"

#include <algorithm>

std::string GetServersIni()
{
    return AppPath() + "Servers.ini";
}

std::string ServerEntryHost(std::string_view entry)
{
    // With no ':' the find gives npos and the whole entry is the host, so "host:6667,7000" gives
    // "host" and "host" gives "host".
    return std::string(entry.substr(0, entry.find(':')));
}

int FirstPort(const std::string& ports)
{
    // Only the text before the first comma is looked at: "7000,6667" gives "7000", and a text
    // without a comma is used whole.
    const std::string first = ports.substr(0, ports.find(','));
    int64_t port = 0;
    // A number outside 1..65535 (0 or a negative value included) becomes 6667 rather than falling
    // through to the service names.
    if (TIniFile::ParseInteger(first, port))
        return port < 1 || port > 65535 ? 6667 : int(port);
    // A port given by its service name, as the system's services list names IRC's.
    static constexpr std::pair<const char*, int> services[] = {
        {"ircd", 6667}, {"irc", 194}, {"ircs-u", 6697}, {"ircs", 994}};
    // Service names compare without regard to case, so "IRCS" gives 994. Any other text, an empty
    // one included, ends at 6667.
    for (const auto& [name, number] : services)
        if (SameTextAscii(first, name))
            return number;
    return 6667;
}

std::string GetNetwork(std::string_view host, std::string_view currentNetwork)
{
    // Starting from the host makes the host itself the answer when no network lists it.
    std::string result(host);
    const std::string wanted = LowerAscii(host);
    auto ini = IniCached(GetServersIni());
    // The break only leaves the inner loop, so later networks are still searched and the last one
    // listing the host wins. Only the part before ':' is compared, so ports never affect the
    // match.
    for (const std::string& network : ini->ReadList("Networks")) {
        for (const std::string& entry : ini->ReadList(network)) {
            if (LowerAscii(ServerEntryHost(entry)) == wanted) {
                result = network;
                break;
            }
        }
    }
    // An empty host can match nothing and stays empty, so it falls back to the caller's current
    // network.
    if (result.empty())
        return std::string(currentNetwork);
    return result;
}

namespace {

bool ContainsText(std::string_view haystack, std::string_view needle)
{
    // Case-insensitive substring test. "HOST" is found in "host:6667", so an imported entry counts
    // as present when any existing entry contains it.
    return LowerAscii(haystack).find(LowerAscii(needle)) != std::string::npos;
}

} // namespace

int ImportServerList(const std::string& file)
{
    TIniFile source(file);
    // The result is ignored. A missing or unreadable file gives an empty model, nothing is found,
    // and Servers.ini is still rewritten below.
    source.Load();

    // (network, server entry) pairs in file order.
    std::vector<std::pair<std::string, std::string>> found;
    // An "n0" key marks the other clients' layout; otherwise the file is read as our own
    // Networks/count-list layout.
    if (source.ValueExists("Servers", "n0")) {
        for (int i = 0;; ++i) {
            std::string entry = source.ReadString("Servers", "n" + std::to_string(i), "");
            if (entry.empty())
                break;
            // 7 and 6 skip "SERVER:" and "GROUP:". For "xSERVER:host:6667GROUP:Net", server is
            // "host:6667" and network is "Net".
            size_t at = entry.find("SERVER:");
            std::string rest = at == std::string::npos ? entry : entry.substr(at + 7);
            size_t group = rest.find("GROUP:");
            std::string server = rest.substr(0, group);
            std::string network = group == std::string::npos ? std::string() : rest.substr(group + 6);
            // An entry with no GROUP: part or an empty server text is skipped. The loop itself
            // ends at the first missing or empty nN.
            if (!server.empty() && !network.empty())
                found.emplace_back(network, server);
        }
    } else {
        for (const std::string& network : source.ReadList("Networks"))
            for (const std::string& entry : source.ReadList(network))
                if (!entry.empty())
                    found.emplace_back(network, entry);
    }

    TIniFile target = IniOpen(GetServersIni());
    std::vector<std::string> networks = target.ReadList("Networks");
    int added = 0;
    for (auto& [network, server] : found) {
        // Networks match case-insensitively, and the spelling already in the list names the
        // section, so "efnet" lands in an existing "EFnet" section.
        auto known = std::find_if(networks.begin(), networks.end(),
                                  [&](const std::string& n) { return SameTextAscii(n, network); });
        std::string name = known == networks.end() ? network : *known;
        if (known == networks.end())
            networks.push_back(network);
        // The list is read again for each pair, so a server added earlier in this import also
        // counts as a duplicate later.
        std::vector<std::string> servers = target.ReadList(name);
        if (std::any_of(servers.begin(), servers.end(),
                        [&](const std::string& s) { return ContainsText(s, server); }))
            continue;
        servers.push_back(server);
        target.WriteList(name, "", servers);
        ++added;
    }
    // Networks is written even when nothing was added; new networks are appended in the order they
    // were found.
    target.WriteList("Networks", "", networks);
    IniCommit(target);
    return added;
}

int ImportNotifyList(const std::string& file, std::vector<std::string>& notifyList)
{
    TIniFile source(file);
    source.Load();
    std::vector<std::string> keys;
    // Three layouts are tried: noCount with no1..noN, Count with 1..N, and otherwise n0..n200. A
    // count is capped at 100000, and a zero or negative count gives no keys.
    if (source.ValueExists("Notify", "noCount")) {
        int n = source.ReadInteger("Notify", "noCount", 0);
        for (int i = 1; i <= std::min(n, 100000); ++i)
            keys.push_back("no" + std::to_string(i));
    } else if (source.ValueExists("Notify", "Count")) {
        int n = source.ReadInteger("Notify", "Count", 0);
        for (int i = 1; i <= std::min(n, 100000); ++i)
            keys.push_back(std::to_string(i));
    } else {
        for (int i = 0; i <= 200; ++i)
            keys.push_back("n" + std::to_string(i));
    }
    int added = 0;
    for (const std::string& key : keys) {
        std::string entry = source.ReadString("Notify", key, "");
        // The first missing or empty entry ends the import, so entries after a gap are not read.
        if (entry.empty())
            break;
        // One leading '?' is dropped: "?nick" is stored as "nick".
        if (entry.front() == '?')
            entry.erase(0, 1);
        // The comparison is exact and case-sensitive. Because notifyList grows as it goes,
        // duplicates inside the source are added only once.
        if (std::find(notifyList.begin(), notifyList.end(), entry) == notifyList.end()) {
            notifyList.push_back(entry);
            ++added;
        }
    }
    return added;
}
