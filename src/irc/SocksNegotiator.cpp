/*
 * Produces the bytes of a SOCKS 4, 4A or 5 CONNECT handshake and reads the proxy's replies,
 * without touching a socket. Start returns the first request. Each Feed appends the received bytes
 * to FIn and returns what to send next, possibly nothing, while FStep names the reply awaited
 * next. A failure stores its reason in FError and returns an empty string, so an empty result
 * alone does not mean failure. Bytes that follow the final reply stay in FIn for TakeLeftover.
 */
#include "irc/SocksNegotiator.h"

#include <QHostAddress>

namespace {

// The port goes out in network byte order: 6667 gives 0x1A 0x0B.
void PutPort(std::string& out, uint16_t port)
{
    out.push_back(char(port >> 8));
    out.push_back(char(port & 0xFF));
}

// Reasons for SOCKS 4 reply codes; it is called only for codes other than 90.
std::string Socks4ReplyText(unsigned code)
{
    switch (code) {
    case 91: return "request rejected or failed";
    case 92: return "the proxy could not reach our ident service";
    case 93: return "the proxy's ident check did not confirm the user ID";
    default: return "unknown reply code " + std::to_string(code);
    }
}

// Reasons for SOCKS 5 reply codes; it is called only for nonzero codes.
std::string Socks5ReplyText(unsigned code)
{
    switch (code) {
    case 1: return "general proxy failure";
    case 2: return "connection not allowed by the proxy's rules";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "time-out (TTL expired)";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "unknown reply code " + std::to_string(code);
    }
}

} // namespace

// targetIPv4 is read only for SOCKS 4, where 0 makes Start fail; SOCKS 4A and 5 send the host name
// or literal instead.
TSocksNegotiator::TSocksNegotiator(const TSocksInfo& info, std::string targetHost, uint16_t targetPort,
                                   uint32_t targetIPv4)
    : FInfo(info), FTargetHost(std::move(targetHost)), FTargetPort(targetPort), FTargetIPv4(targetIPv4)
{
}

// Returns an empty string so that each step can end with return Fail(...). Setting FStep to
// Finished makes later Step calls do nothing.
std::string TSocksNegotiator::Fail(std::string reason)
{
    FState = TState::Failed;
    FStep = TStep::Finished;
    FError = std::move(reason);
    return {};
}

std::string TSocksNegotiator::Start()
{
    // For SOCKS 4 and 4A, UserPass only means the user ID is sent; the password is used by SOCKS 5
    // alone.
    const bool withUser = FInfo.Authentication == TSocksAuthentication::UserPass;
    switch (FInfo.Version) {
    case TSocksVersion::Socks4:
    case TSocksVersion::Socks4A: {
        const bool byName = FInfo.Version == TSocksVersion::Socks4A;
        if (!byName && FTargetIPv4 == 0)
            return Fail("SOCKS 4 needs an IPv4 address for " + FTargetHost);
        // The request holds version 4, the command, the port, four address bytes and the user ID
        // ending in NUL; 4A then adds the host name ending in NUL.
        std::string out;
        out.push_back(4);
        out.push_back(1); // CONNECT
        PutPort(out, FTargetPort);
        // 4A marks "let the proxy resolve" with the address 0.0.0.1 and appends the name.
        const uint32_t ip = byName ? 1u : FTargetIPv4;
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char((ip >> shift) & 0xFF));
        if (withUser)
            out.append(FInfo.UserID);
        out.push_back('\0');
        if (byName) {
            out.append(FTargetHost);
            out.push_back('\0');
        }
        FStep = TStep::Socks4Reply;
        return out;
    }
    case TSocksVersion::Socks5: {
        std::string out;
        out.push_back(5);
        if (withUser) {
            // The greeting holds the version, the method count, then the methods. Offering 0
            // alongside 2 lets a proxy that needs no login choose it.
            out.push_back(2);
            out.push_back(0);    // no authentication
            out.push_back(2);    // user name and password
        } else {
            out.push_back(1);
            out.push_back(0);
        }
        // The proxy answers with two bytes: its version and the method it chose.
        FStep = TStep::Socks5Method;
        return out;
    }
    case TSocksVersion::None:
        break;
    }
    return Fail("no SOCKS version chosen");
}

std::string TSocksNegotiator::Socks5Request()
{
    std::string out;
    out.push_back(5);
    out.push_back(1); // CONNECT
    out.push_back(0);
    // An IPv4 literal goes as address type 1 with 4 bytes, and an IPv6 literal as type 4 with 16.
    // Anything else goes as type 3: a length byte, then the name for the proxy to resolve.
    QHostAddress literal;
    if (literal.setAddress(QString::fromStdString(FTargetHost)) &&
        literal.protocol() == QAbstractSocket::IPv4Protocol) {
        out.push_back(1);
        const uint32_t ip = literal.toIPv4Address();
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char((ip >> shift) & 0xFF));
    } else if (literal.protocol() == QAbstractSocket::IPv6Protocol) {
        out.push_back(4);
        const Q_IPV6ADDR ip = literal.toIPv6Address();
        out.append(reinterpret_cast<const char*>(ip.c), 16);
    } else {
        // The name's length has to fit in one byte, and an empty name cannot be sent.
        if (FTargetHost.empty() || FTargetHost.size() > 255)
            return Fail("the host name \"" + FTargetHost + "\" cannot be passed through SOCKS 5");
        out.push_back(3);
        out.push_back(char(FTargetHost.size()));
        out.append(FTargetHost);
    }
    PutPort(out, FTargetPort);
    FStep = TStep::Socks5Reply;
    return out;
}

std::string TSocksNegotiator::Feed(std::string_view bytes)
{
    if (FState != TState::Working)
        return {};
    FIn.append(bytes);
    std::string out;
    // One read may complete several replies only in theory; loop until a step needs more bytes.
    for (;;) {
        // The loop ends when a step fails or finishes, or when it neither changes step nor
        // consumes bytes, which means it is waiting for more.
        const TStep before = FStep;
        const size_t had = FIn.size();
        // Outputs are concatenated, so one Feed can return the requests of several steps.
        out += Step();
        if (FState != TState::Working || (FStep == before && FIn.size() == had))
            break;
    }
    return out;
}

std::string TSocksNegotiator::Step()
{
    // Bytes are read as unsigned, so 0xFF counts as 255 rather than a negative char.
    const auto byte = [this](size_t i) { return unsigned(static_cast<unsigned char>(FIn[i])); };
    switch (FStep) {
    case TStep::Socks4Reply: {
        // A SOCKS 4 reply is taken as 8 bytes: version, code, then port and address, which are
        // ignored.
        if (FIn.size() < 8)
            return {};
        // The reply's version byte is 0; some proxies echo 4.
        if (byte(0) != 0 && byte(0) != 4)
            return Fail("the proxy's reply is not SOCKS 4");
        const unsigned code = byte(1);
        // The reply is removed before its code is judged, so any bytes after it stay for
        // TakeLeftover.
        FIn.erase(0, 8);
        if (code != 90)
            return Fail(Socks4ReplyText(code));
        FState = TState::Done;
        FStep = TStep::Finished;
        return {};
    }
    case TStep::Socks5Method: {
        if (FIn.size() < 2)
            return {};
        if (byte(0) != 5)
            return Fail("the proxy's reply is not SOCKS 5");
        // Method 0 means no login. Method 2 asks for a user name and password, and is accepted
        // only if one was configured. Any other method fails.
        const unsigned method = byte(1);
        FIn.erase(0, 2);
        if (method == 0)
            return Socks5Request();
        if (method == 2 && FInfo.Authentication == TSocksAuthentication::UserPass) {
            if (FInfo.UserID.size() > 255 || FInfo.Password.size() > 255)
                return Fail("the user name or password is longer than 255 bytes");
            // The subnegotiation holds version 1, then the user name and the password, each behind
            // a length byte.
            std::string out;
            out.push_back(1);
            out.push_back(char(FInfo.UserID.size()));
            out.append(FInfo.UserID);
            out.push_back(char(FInfo.Password.size()));
            out.append(FInfo.Password);
            FStep = TStep::Socks5Auth;
            return out;
        }
        if (method == 2)
            return Fail("the proxy requires a user name and password");
        return Fail("the proxy accepts none of our authentication methods");
    }
    case TStep::Socks5Auth: {
        if (FIn.size() < 2)
            return {};
        // Only the status byte is checked; the first byte is left unread.
        const unsigned status = byte(1);
        FIn.erase(0, 2);
        if (status != 0)
            return Fail("the proxy rejected the user name or password");
        return Socks5Request();
    }
    case TStep::Socks5Reply: {
        // Five bytes are enough to learn the address type and, for a name, its length from byte 4,
        // so the whole reply length is known before the rest arrives.
        if (FIn.size() < 5)
            return {};
        if (byte(0) != 5)
            return Fail("the proxy's reply is not SOCKS 5");
        size_t length = 0;
        switch (byte(3)) {
        // Length is 4 header bytes, then the address, then 2 port bytes: 10 bytes for IPv4, and
        // 4+1+9+2 = 16 for a 9-byte name.
        case 1: length = 4 + 4 + 2; break;
        case 4: length = 4 + 16 + 2; break;
        case 3: length = 4 + 1 + byte(4) + 2; break;
        default:
            // With an unknown address type the length cannot be known, but a nonzero reply code
            // still gives the more useful reason.
            if (byte(1) != 0)
                return Fail(Socks5ReplyText(byte(1)));
            return Fail("the proxy's reply has an unknown address type");
        }
        if (FIn.size() < length)
            return {};
        const unsigned code = byte(1);
        // The bound address and port are discarded; only the code decides the outcome.
        FIn.erase(0, length);
        if (code != 0)
            return Fail(Socks5ReplyText(code));
        FState = TState::Done;
        FStep = TStep::Finished;
        return {};
    }
    case TStep::Idle:
    case TStep::Finished:
        break;
    }
    return {};
}

std::string TSocksNegotiator::TakeLeftover()
{
    // Moves out whatever the proxy sent after its last reply and leaves FIn empty.
    std::string rest;
    rest.swap(FIn);
    return rest;
}
