/*
 * Turns each callback of a connection component into one text entry in Events, so tests can
 * compare event order as strings. Join formats arguments by type and separates them with '|', and
 * Event wraps the result as name(args). The constructor sets every handler. Most handlers capture
 * only the Events vector, while OnCallBack captures the recorder so it can read HaltCallBack at
 * call time. The handlers keep references into the recorder, so it must outlive the component or
 * have its handlers replaced.
 */
#include "support/XiRCRecorder.h"

#include <algorithm>
#include <cstdio>

namespace {

// Base case for an empty argument list, so Event with only a name gives "OnConnect()".
void Join(std::string&) {}

template <typename T, typename... Rest> void Join(std::string& out, const T& first, const Rest&... rest)
{
    // String views and literals are appended as they stand, so an empty argument leaves an empty
    // field, as in "a||c".
    if constexpr (std::is_convertible_v<T, std::string_view>) {
        out.append(std::string_view(first));
    } else if constexpr (std::is_floating_point_v<T>) {
        char buf[64];
        // Floating point arguments print with six decimals: 1.5 gives "1.500000".
        std::snprintf(buf, sizeof buf, "%.6f", double(first));
        out.append(buf);
    } else {
        // Integers go through to_string, so an error number 433 appears as "433".
        out.append(std::to_string(first));
    }
    if constexpr (sizeof...(rest) > 0) {
        // The separator goes only between arguments, never after the last one.
        out.push_back('|');
        Join(out, rest...);
    }
}

template <typename... Args> std::string Event(std::string_view name, const Args&... args)
{
    std::string s(name);
    s.push_back('(');
    Join(s, args...);
    s.push_back(')');
    return s;
}

} // namespace

TXiRCRecorder::TXiRCRecorder(TXiRC& irc)
{
    using sv = std::string_view;
    // Handlers capture a reference to Events, so they record into this object for as long as it
    // lives.
    auto& ev = Events;
    irc.OnConnect = [&ev] { ev.push_back(Event("OnConnect")); };
    irc.OnDisConnect = [&ev] { ev.push_back(Event("OnDisConnect")); };
    irc.OnRaw = [&ev](sv t) { ev.push_back(Event("OnRaw", t)); };
    irc.OnCallBack = [this](sv t, bool& halt) {
        Events.push_back(Event("OnCallBack", t));
        // HaltCallBack is read at each call, so a test can change it between events.
        halt = HaltCallBack;
    };
    irc.OnPrivMsg = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnPrivMsg", a, b, c, d)); };
    irc.OnNotice = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnNotice", a, b, c)); };
    irc.OnServerMsg = [&ev](sv t) { ev.push_back(Event("OnServerMsg", t)); };
    irc.OnSend = [&ev](sv t) { ev.push_back(Event("OnSend", t)); };
    irc.OnCTCPRequest = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnCTCPRequest", a, b, c, d)); };
    irc.OnCTCPReply = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnCTCPReply", a, b, c, d)); };
    irc.OnPing = [&ev](sv t) { ev.push_back(Event("OnPing", t)); };
    irc.OnNames = [&ev](sv a, sv b) { ev.push_back(Event("OnNames", a, b)); };
    irc.OnNamesEnd = [&ev](sv a, sv b) { ev.push_back(Event("OnNamesEnd", a, b)); };
    irc.OnError = [&ev](int n, sv t) { ev.push_back(Event("OnError", n, t)); };
    irc.OnNumeric = [&ev](int n, sv a, sv b, sv c) { ev.push_back(Event("OnNumeric", n, a, b, c)); };
    irc.OnCommand = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnCommand", a, b, c, d)); };
    irc.OnInfo = [&ev](sv t) { ev.push_back(Event("OnInfo", t)); };
    irc.OnJoin = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnJoin", a, b, c)); };
    irc.OnPart = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnPart", a, b, c, d)); };
    irc.OnQuit = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnQuit", a, b, c)); };
    irc.OnKick = [&ev](sv a, sv b, sv c, sv d, sv e) { ev.push_back(Event("OnKick", a, b, c, d, e)); };
    irc.OnAction = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnAction", a, b, c, d)); };
    irc.OnSound = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnSound", a, b, c, d)); };
    irc.OnDCC = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnDCC", a, b, c)); };
    irc.OnChannelMode = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnChannelMode", a, b, c, d)); };
    irc.OnUserMode = [&ev](sv t) { ev.push_back(Event("OnUserMode", t)); };
    irc.OnInvite = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnInvite", a, b, c)); };
    irc.OnNick = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnNick", a, b, c)); };
    irc.OnMOTD = [&ev](sv t) { ev.push_back(Event("OnMOTD", t)); };
    irc.OnMOTDEnd = [&ev](sv t) { ev.push_back(Event("OnMOTDEnd", t)); };
    irc.OnLoggedIn = [&ev](sv a, sv b) { ev.push_back(Event("OnLoggedIn", a, b)); };
    irc.OnKill = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnKill", a, b, c)); };
    irc.OnWho = [&ev](sv t) { ev.push_back(Event("OnWho", t)); };
    irc.OnWhoIS = [&ev](sv t) { ev.push_back(Event("OnWhoIS", t)); };
    irc.OnTopic = [&ev](sv a, sv b) { ev.push_back(Event("OnTopic", a, b)); };
    irc.OnTopicInfo = [&ev](sv a, sv b, TDateTime when) { ev.push_back(Event("OnTopicInfo", a, b, when)); };
    irc.OnTopicChange = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnTopicChange", a, b, c)); };
    irc.OnChanModeIs = [&ev](sv a, sv b) { ev.push_back(Event("OnChanModeIs", a, b)); };
    irc.OnServerError = [&ev](sv t) { ev.push_back(Event("OnServerError", t)); };
    irc.OnPreConnection = [&ev] { ev.push_back(Event("OnPreConnection")); };
    irc.OnListBegin = [&ev] { ev.push_back(Event("OnListBegin")); };
    irc.OnList = [&ev](sv t) { ev.push_back(Event("OnList", t)); };
    irc.OnListEnd = [&ev] { ev.push_back(Event("OnListEnd")); };
    irc.OnIRCX = [&ev](sv a, sv b) { ev.push_back(Event("OnIRCX", a, b)); };
    irc.OnIRCXError = [&ev](sv a, sv b) { ev.push_back(Event("OnIRCXError", a, b)); };
    irc.OnAway = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnAway", a, b, c)); };
    // The bool is written as "join" or as an empty field, not as 1 or 0.
    irc.OnAccount = [&ev](sv a, sv b, sv c, bool j) { ev.push_back(Event("OnAccount", a, b, c, j ? "join" : "")); };
    irc.OnChgHost = [&ev](sv a, sv b, sv c, sv d) { ev.push_back(Event("OnChgHost", a, b, c, d)); };
    irc.OnOwnEcho = [&ev](sv a, sv b, sv c) { ev.push_back(Event("OnOwnEcho", a, b, c)); };
}

std::vector<std::string> TXiRCRecorder::Only(std::string_view prefix) const
{
    std::vector<std::string> out;
    // A plain prefix match: "OnSend(" selects only send events, while "OnSend" alone would also
    // pick any other event whose name starts with it.
    for (const std::string& e : Events)
        if (std::string_view(e).substr(0, prefix.size()) == prefix)
            out.push_back(e);
    return out;
}

bool TXiRCRecorder::Has(std::string_view event) const
{
    // Whole entries are compared, so the text must include the name, the parentheses and every
    // argument exactly.
    return std::find(Events.begin(), Events.end(), event) != Events.end();
}

size_t TXiRCRecorder::Count(std::string_view prefix) const
{
    // Builds the filtered list and takes its size.
    return Only(prefix).size();
}
