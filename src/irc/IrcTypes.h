#pragma once

#include <string>

// Records the connection component publishes. Assigning one copies its fields; the component
// keeps its own copy.

// Identity used when registering with a server.
struct TUser
{
    std::string Nick;
    std::string AltNick;
    std::string Password;
    std::string UserName; // the user's full name (last USER parameter)
    std::string Email;
};

// Texts the server window answers CTCP requests with.
struct TReplies
{
    std::string Finger;
    std::string Version;
    std::string UserInfo;
    std::string ClientInfo;
};

enum class TSocksVersion { None, Socks4, Socks4A, Socks5 };
enum class TSocksAuthentication { None, UserPass };

struct TSocksInfo
{
    TSocksAuthentication Authentication = TSocksAuthentication::None;
    std::string Host;
    std::string Password;
    int Port = 1080;
    std::string UserID;
    TSocksVersion Version = TSocksVersion::None;
};

// A point in time as days since 1899-12-30 with the time of day as fraction (the date-time
// scripts and stored files have always used).
using TDateTime = double;

// Unix seconds to that date-time, without any time-zone adjustment.
inline TDateTime UnixToDateTime(long long seconds)
{
    return double(seconds) / 86400.0 + 25569.0;
}
