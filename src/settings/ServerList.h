#pragma once

#include <string>
#include <string_view>
#include <vector>

// The server list "Servers.ini": section "Networks" lists the networks, one section per
// network lists its server entries ("host:port-or-ports").

std::string GetServersIni();

// The network a host belongs to. When several networks list the host the one listed last
// wins; with no match the host itself is the answer, and with an empty host the network the
// server window already holds.
std::string GetNetwork(std::string_view host, std::string_view currentNetwork = {});

// The first port of a "port,port,..." text; 6667 when it is not a port number.
int FirstPort(const std::string& ports);

// The host part of a server entry: the text before the first ':'.
std::string ServerEntryHost(std::string_view entry);

// Merges another server list (ours, or the "n0 = ...SERVER:host:ports GROUP:network" format of
// other clients) into Servers.ini. Returns the number of server entries added.
int ImportServerList(const std::string& file);

// Adds the nicks of another profile's [Notify] list that are not yet in notifyList.
// Returns the number added.
int ImportNotifyList(const std::string& file, std::vector<std::string>& notifyList);
