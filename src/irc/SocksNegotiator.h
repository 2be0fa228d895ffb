#pragma once

#include "irc/IrcTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// The client side of a SOCKS 4, 4A or 5 CONNECT, as bytes in and bytes out; the caller owns the
// socket. SOCKS 4 needs the destination's IPv4 address (resolved by the caller); 4A and 5 pass
// the host name to the proxy, which resolves it.
class TSocksNegotiator
{
public:
    enum class TState { Working, Done, Failed };

    TSocksNegotiator(const TSocksInfo& info, std::string targetHost, uint16_t targetPort,
                     uint32_t targetIPv4 = 0);

    // The first request to write to the proxy (empty and Failed when it cannot be built).
    std::string Start();
    // Takes bytes read from the proxy; returns what to write next (often nothing).
    std::string Feed(std::string_view bytes);

    TState State() const { return FState; }
    // Why the negotiation failed, in words for the user.
    const std::string& Error() const { return FError; }
    // Bytes the proxy sent after its final reply: the start of the relayed stream.
    std::string TakeLeftover();

private:
    enum class TStep { Idle, Socks4Reply, Socks5Method, Socks5Auth, Socks5Reply, Finished };

    std::string Fail(std::string reason);
    std::string Socks5Request();
    std::string Step();

    TSocksInfo FInfo;
    std::string FTargetHost;
    uint16_t FTargetPort;
    uint32_t FTargetIPv4;
    TState FState = TState::Working;
    TStep FStep = TStep::Idle;
    std::string FIn;
    std::string FError;
};
