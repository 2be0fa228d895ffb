// Numeric replies (errors, information lines, the others) and the generic path for every
// event no specific handler takes yet: such lines are shown in the server window as readable
// text, so nothing the server sends goes unseen.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "settings/ColourScheme.h"
#include "settings/IniFile.h"
#include "text/TextMarkup.h"

#include <algorithm>
#include <charconv>

namespace {

// Parameters as a reader expects them: the colon that opens the last parameter goes.
std::string ReadableParams(std::string_view params)
{
    if (!params.empty() && params.front() == ':')
        return std::string(params.substr(1));
    std::string text(params);
    if (const size_t colon = text.find(" :"); colon != std::string::npos)
        text.erase(colon + 1, 1);
    return text;
}

// The numeric as servers write it (three digits), then its parameters.
std::string NumericText(int numeric, std::string_view content)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, numeric).ptr;
    std::string text(digits, end);
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), '0');
    const std::string params = ReadableParams(content);
    if (!params.empty())
        text.append(" ").append(params);
    return text;
}

std::string Sender(std::string_view nick, std::string_view address)
{
    std::string text(nick);
    if (!address.empty() && address != nick)
        text.append(" (").append(address).append(")");
    return text;
}

} // namespace

void TServerForm::WireUnhandled()
{
    using V = std::string_view;
    FSock->OnError = [this](int n, V text) { FSockError(n, text); };
    FSock->OnInfo = [this](V text) { FSockInfo(text); };
    // Only where nothing more specific is installed.
    if (!FSock->OnCTCPRequest)
        FSock->OnCTCPRequest = [this](V nick, V address, V word, V request) {
            std::string text = "CTCP " + std::string(word) + " from " + Sender(nick, address);
            if (!request.empty())
                text.append(": ").append(request);
            ShowUnhandled(9, clCtcp, text);
        };
    if (!FSock->OnCTCPReply)
        FSock->OnCTCPReply = [this](V nick, V address, V word, V reply) {
            ShowUnhandled(9, clCtcp,
                          "CTCP " + std::string(word) + " reply from " + Sender(nick, address) + ": " + std::string(reply));
        };
    if (!FSock->OnDCC)
        FSock->OnDCC = [this](V nick, V address, V data) {
            ShowUnhandled(10, clDCC, "DCC " + std::string(data) + " from " + Sender(nick, address));
        };
    if (!FSock->OnListBegin)
        FSock->OnListBegin = [this] { ShowUnhandled(12, clStatus, "Channel list:"); };
    if (!FSock->OnList)
        FSock->OnList = [this](V data) { ShowUnhandled(12, clStatus, ReadableParams(data)); };
    if (!FSock->OnListEnd)
        FSock->OnListEnd = [this] { ShowUnhandled(12, clStatus, "End of channel list"); };
    if (!FSock->OnIRCX)
        FSock->OnIRCX = [this](V rpl, V content) {
            ShowUnhandled(16, clIRCX, std::string(rpl) + " " + ReadableParams(content));
        };
    if (!FSock->OnIRCXError)
        FSock->OnIRCXError = [this](V rpl, V content) {
            ShowUnhandled(13, clError, std::string(rpl) + " " + ReadableParams(content));
        };
}

void TServerForm::ShowUnhandled(int glyph, TColourSlot slot, const std::string& text)
{
    Output.AddBmp(glyph, ColourOf(slot), text);
}

void TServerForm::FSockInfo(std::string_view info)
{
    std::string text = ReadableParams(info);
    if (Settings.HighlightEnabled)
        text = HighlightText(text, false, false, Settings);
    Output.AddFg(ColourOf(clOutputFg), text);
}

void TServerForm::FSockError(int errorNumber, std::string_view errorMsg)
{
    const std::string text = ReadableParams(errorMsg);
    // The server does not know our IRCX probe: nothing to tell the user.
    if (text.find("ISIRCX") != std::string::npos) {
        IRCXMode = false;
        return;
    }
    if (!FireEvent("ON ERROR", text, "", "", ""))
        return;
    if (!Settings.HideErrors) {
        if (Settings.ActiveErrors)
            ShowInActiveWindow(ColourOf(clError), text);
        else
            Output.AddBmp(13, ColourOf(clError), text);
    }
    // No message of the day ends it as its last line would.
    if (errorNumber == 422)
        FSockMOTDEnd("");
}

void TServerForm::FSockNumeric(int numeric, std::string_view content, std::string_view nick,
                               std::string_view address)
{
    if (!FireEvent("ON NUMERIC", NumericText(numeric, content), "", std::string(address), std::string(nick)))
        return;
    switch (numeric) {
    case 254: {
        // The channel total for the list's progress bar; the line itself came as information.
        const std::string_view first = content.substr(0, content.find(' '));
        int count = 0;
        const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), count);
        ChannelCount = ec == std::errc() && end == first.data() + first.size() ? count : 0;
        return;
    }
    case 302:
        // A reply nobody here waited for (typed by the user) is shown.
        if (!StoreUserhostReply(content))
            ShowUnhandled(12, clStatus, NumericText(numeric, content));
        return;
    default:
        ShowUnhandled(12, clStatus, NumericText(numeric, content));
        return;
    }
}

bool TServerForm::StoreUserhostReply(std::string_view content)
{
    bool stored = false;
    // "nick[*]=+user@host nick2=-user@host ...", after our own nick.
    std::string_view text = content;
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    while (!text.empty()) {
        const size_t space = text.find(' ');
        std::string_view reply = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        const size_t eq = reply.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string nick(reply.substr(0, eq));
        if (!nick.empty() && nick.back() == '*')
            nick.pop_back();
        std::string_view address = reply.substr(eq + 1);
        if (!address.empty() && (address.front() == '+' || address.front() == '-'))
            address.remove_prefix(1);
        const std::string upper = UpperAscii(nick);
        auto pending = std::find(PendingUserhost.begin(), PendingUserhost.end(), upper);
        if (pending == PendingUserhost.end())
            continue;
        PendingUserhost.erase(pending);
        StoreAddress(nick, std::string(address));
        stored = true;
    }
    return stored;
}
