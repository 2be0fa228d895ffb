// SASL during registration: PLAIN with the profile's account and password, EXTERNAL with the
// TLS client certificate. Registration waits (no CAP END) until the exchange ends; a failure
// either lets registration go on without it or, when the profile requires SASL, ends the
// connection, so that nobody is logged in unidentified by mistake.
#include "irc/XiRC.h"

#include "settings/IniFile.h"

#include <QTimer>

namespace {

// The text after " :" (the last parameter), else the parameters as they came.
std::string_view TrailingText(std::string_view content)
{
    if (!content.empty() && content.front() == ':')
        return content.substr(1);
    const size_t colon = content.find(" :");
    return colon == std::string_view::npos ? content : content.substr(colon + 2);
}

std::string MechanismOf(const TSaslInfo& sasl)
{
    return UpperAscii(sasl.Mechanism);
}

} // namespace

bool TXiRC::SaslWanted() const
{
    return !Sasl.Mechanism.empty() && FSaslState == TSaslState::Off && ConnState != 2 && FLink == TLink::Established;
}

void TXiRC::SaslReport(TSaslOutcome outcome, std::string_view text)
{
    if (OnSasl)
        OnSasl(outcome, text);
}

void TXiRC::SaslOffered(std::string_view value)
{
    const std::string mechanism = MechanismOf(Sasl);
    if (!Sasl.Problem.empty()) {
        SaslFinish(false, Sasl.Problem);
        return;
    }
    if (mechanism != "PLAIN" && mechanism != "EXTERNAL") {
        SaslFinish(false, "SASL mechanism " + Sasl.Mechanism + " is not supported (PLAIN or EXTERNAL)");
        return;
    }
    // 302 servers list their mechanisms: one we do not have is not tried.
    if (!value.empty()) {
        bool listed = false;
        for (size_t start = 0; start <= value.size() && !listed;) {
            const size_t comma = std::min(value.find(',', start), value.size());
            listed = SameTextAscii(value.substr(start, comma - start), mechanism);
            start = comma + 1;
        }
        if (!listed) {
            SaslFinish(false, "The server does not offer SASL " + mechanism + " (it offers " + std::string(value) + ")");
            return;
        }
    }
    FSaslState = TSaslState::Requested;
    ++FCapRequests;
    SendLine("CAP REQ :sasl", false);
}

void TXiRC::SaslBegin()
{
    const std::string mechanism = MechanismOf(Sasl);
    FSaslState = TSaslState::Authenticating;
    FSaslChallenge.Clear();
    FSaslAnswered = false;
    SaslReport(TSaslOutcome::Progress, mechanism == "PLAIN"
                                           ? "Authenticating as " + Sasl.Account + " (SASL PLAIN)..."
                                           : "Authenticating with the client certificate (SASL EXTERNAL)...");
    SendLine("AUTHENTICATE " + mechanism, false);
    SaslArmTimer();
}

void TXiRC::SaslArmTimer()
{
    const unsigned generation = ++FSaslGeneration;
    QTimer::singleShot(SaslTimeoutMs, this, [this, generation] {
        if (generation != FSaslGeneration || FSaslState != TSaslState::Authenticating)
            return;
        SendLine("AUTHENTICATE *", false);
        const int seconds = (SaslTimeoutMs + 999) / 1000;
        SaslFinish(false, "The server did not answer the SASL authentication within " + std::to_string(seconds) +
                              (seconds == 1 ? " second" : " seconds"));
    });
}

void TXiRC::SaslServerPiece(std::string_view piece)
{
    if (FSaslState != TSaslState::Authenticating)
        return;
    switch (FSaslChallenge.Add(piece)) {
    case TSaslChallenge::trMore:
        SaslArmTimer();
        return;
    case TSaslChallenge::trTooLong:
        SendLine("AUTHENTICATE *", false);
        SaslFinish(false, "The server's SASL challenge is too long; authentication abandoned");
        return;
    case TSaslChallenge::trComplete:
        break;
    }
    // PLAIN and EXTERNAL answer once, whatever the challenge says.
    FSaslChallenge.Clear();
    const std::string mechanism = MechanismOf(Sasl);
    if (FSaslAnswered) {
        SendLine("AUTHENTICATE *", false);
        SaslFinish(false, "The server asked for more than SASL " + mechanism + " gives; authentication abandoned");
        return;
    }
    FSaslAnswered = true;
    std::string payload;
    if (mechanism == "PLAIN") {
        payload.append(Sasl.Account).append(1, '\0').append(Sasl.Account).append(1, '\0').append(Sasl.Password);
    }
    for (const std::string& line : SaslAuthenticateLines(payload))
        SendLine(line, false);
    SaslArmTimer();
}

void TXiRC::SaslNumeric(int numeric, std::string_view content)
{
    std::string text(TrailingText(content));
    const bool running = FSaslState == TSaslState::Authenticating;
    switch (numeric) {
    case 903:
    case 907: // already authenticated: as good as a success
        if (text.empty())
            text = "SASL authentication successful";
        if (running) {
            SaslFinish(true, text);
            return;
        }
        break;
    case 902:
    case 904:
    case 905:
    case 906:
        if (text.empty())
            text = "SASL authentication failed";
        if (running) {
            SaslFinish(false, text);
            return;
        }
        break;
    case 908: {
        // "PLAIN,EXTERNAL :are available SASL mechanisms"
        std::string_view mechanisms = content.substr(0, content.find(' '));
        text = std::string(mechanisms) + " " + std::string(TrailingText(content));
        break;
    }
    default: // 900 logged in, 901 logged out
        break;
    }
    SaslReport(TSaslOutcome::Progress, text);
}

void TXiRC::SaslFinish(bool success, const std::string& text)
{
    ++FSaslGeneration;
    if (success) {
        FSaslState = TSaslState::Succeeded;
        SaslReport(TSaslOutcome::Success, text);
    } else {
        FSaslState = TSaslState::Failed;
        SaslReport(TSaslOutcome::Failure, text);
        if (Sasl.Required) {
            SaslReport(TSaslOutcome::Refused,
                       "Disconnected: the profile requires SASL ([SASL] Required), so the connection is not "
                       "used without it and not tried again");
            Quit("SASL authentication failed");
            return;
        }
        SaslReport(TSaslOutcome::Progress, "Going on without SASL: you are not logged in to your account");
    }
    if (FCapRequests == 0)
        EndCapNegotiation();
}

bool TXiRC::SaslAtWelcome(std::string_view content)
{
    if (Sasl.Mechanism.empty() || !Sasl.Required || FSaslState == TSaslState::Succeeded)
        return true;
    // The server registered us without (or before the end of) SASL: its welcome is shown, the
    // session is not used.
    if (OnServerMsg)
        OnServerMsg(content);
    if (FSaslState == TSaslState::Failed)
        return false; // already refused
    FCapOpen = false;
    SaslFinish(false, FSaslState == TSaslState::Off ? "The server does not offer SASL"
                                                   : "The server logged us in before SASL ended");
    return false;
}

void TXiRC::SaslMissedAtLogin()
{
    if (Sasl.Mechanism.empty() || FSaslState == TSaslState::Succeeded || FSaslState == TSaslState::Failed)
        return;
    // A server without CAP (or one that did not wait): registered, but not authenticated.
    FCapOpen = false;
    SaslFinish(false, FSaslState == TSaslState::Off ? "The server does not offer SASL"
                                                   : "The server logged us in before SASL ended");
}
