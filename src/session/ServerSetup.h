#pragma once

#include <string>
#include <vector>

// Everything a new server window is opened with: the profile and the connection's identity,
// address and choices (the arguments of OpenServerWindow).
struct TServerSetup
{
    std::string Profile;
    int Port = 6667;
    std::string Channel;                 // joined after login; implies connecting now
    std::vector<std::string> PortList;   // every server entry offered for the network
    std::string ExtraPorts;              // the chosen entry's whole port text
    bool ConnectNow = false;
    std::string Password;                // plain
    std::string Email;
    std::string UserName;                // the real name
    std::string AltNick;
    std::string Nick;
    std::string Host;
    std::string Network;
    bool UseTLS = false;
    std::string UserModes;               // "+isw" or empty
};
