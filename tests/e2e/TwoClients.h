#pragma once

#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <string>

// n random bytes.
std::string RandomBytes(size_t n);
// The whole file, or "<missing>".
std::string ReadWholeFile(const std::string& path);

// Two real clients, alice and bob, on one real server, announcing 127.0.0.1 for DCC; both
// take offers and chats without asking. extraProfile is added to both profiles.
struct TTwoClients
{
    TNgircdServer Server;
    THeadlessClient Alice;
    THeadlessClient Bob;

    bool Start(const std::string& extraProfile = "");
    std::string Transcripts() const { return "alice:\n" + Alice.Transcript() + "\nbob:\n" + Bob.Transcript(); }
};
