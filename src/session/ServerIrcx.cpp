// IRCX: channel properties, whispers, knocks, the extended channel listing and IRCX errors.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "session/ListWindows.h"
#include "session/ReplyWords.h"
#include "settings/ColourScheme.h"
#include "text/DelphiFormat.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/WindowHost.h"

#include <charconv>

namespace {

// The text after the first ":".
std::string AfterColon(std::string_view text)
{
    // Text without a colon gives an empty string; "TOPIC :hi there" gives "hi there".
    const size_t colon = text.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
}

// Only text that is wholly a number counts: "800" gives 800, while "MODE" or "80x" give -1.
int Number(std::string_view text)
{
    int n = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() ? n : -1;
}

} // namespace

// rpl is either a numeric or a command word; a result of -1 from Number sends the reply down the
// command-word branch.
void TServerForm::FSockIRCX(std::string_view rpl, std::string_view content)
{
    const uint32_t ircx = ColourOf(clIRCX);
    const int numeric = Number(rpl);
    if (numeric < 0) {
        std::string_view rest = content;
        if (rpl == "MODE") {
            const std::string target(NextWord(rest));
            Output.AddBmp(16, ircx, "Mode set for " + target + ": " + std::string(rest));
            return;
        }
        if (rpl == "SILENCE") {
            ShowStatus("SILENCE: " + std::string(content));
            return;
        }
        // KNOCK, WHISPER and PROP arrive as "source COMMAND channel ...": the source is the
        // sender's prefix, and the channel decides whether a window of ours shows the line.
        const std::string source(NextWord(rest));
        NextWord(rest); // the command word
        const std::string channel(NextWord(rest));
        TChildForm* window = ChildWindow(channel);
        if (rpl == "KNOCK") {
            const std::string reason(StripColon(rest));
            if (window)
                window->Output.AddBmp(16, ircx, "Knock from " + source + " (" + reason + ")");
            else
                Output.AddBmp(16, ircx, "Knock from " + source + " for " + channel + " (" + reason + ")");
            return;
        }
        if (rpl == "WHISPER") {
            // The nick is the prefix up to "!"; a prefix without one is kept whole.
            const std::string nick = source.substr(0, source.find('!'));
            const std::string target(NextWord(rest));
            const std::string message(StripColon(rest));
            if (window)
                window->Output.AddFg(ircx, "<" + nick + " [" + target + "]> " + message);
            else
                Output.AddBmp(16, ircx, "WHISPER (" + nick + ") [" + channel + "] " + message);
            return;
        }
        if (rpl == "PROP") {
            if (!window) {
                // No window to change: the line is still shown.
                Output.AddBmp(16, ircx, "PROP " + channel + " " + std::string(rest));
                return;
            }
            // rest now starts with the property name: TOPIC updates the caption and topic,
            // MEMBERKEY becomes the window's key, and any other property is only shown.
            if (StartsTextNoCase(rest, "TOPIC")) {
                const std::string topic = StripAttrs(AfterColon(rest));
                window->SetCaption(Format("%s [%s]: %s", window->WindowName, window->Modes, topic.substr(0, 50) + "..."));
                window->SetTopic(topic);
            } else if (StartsTextNoCase(rest, "MEMBERKEY")) {
                window->Key = AfterColon(rest);
            } else {
                window->Output.AddBmp(16, ircx, "PROP " + std::string(rest));
            }
            return;
        }
        ShowUnhandled(16, clIRCX, std::string(rpl) + " " + std::string(content));
        return;
    }

    const std::string bare(StripColon(content));
    switch (numeric) {
    // A pending IRCXSwitch is cleared before IRCX is sent, so the switch is requested only once;
    // IRCXMode is set whether or not it was pending.
    case 800:
        if (IRCXSwitch) {
            IRCXSwitch = false;
            FSock->SendLine("IRCX", false);
        }
        IRCXMode = true;
        Output.AddBmp(16, ircx, std::string(content));
        return;
    case 811:
        Output.AddBmp(16, ircx, bare);
        // 811 opens an extended listing: earlier rows are dropped before the 812 rows arrive.
        ChannelList->Clear();
        Q_EMIT ListingChanged(true);
        return;
    case 812:
        ChannelList->AddListxReply(content);
        // The bar is told only when the row count is a multiple of 256 (256, 512, ...), keeping
        // updates rare on long listings.
        if (FMainForm && (ChannelList->Rows().size() & 255) == 0)
            FMainForm->SetProgress(int(ChannelList->Rows().size()), ChannelCount);
        return;
    case 813:
        ChannelList->AppendModes(content);
        return;
    // 816 and 817 close the listing the same way; only 817 prints its own end line and a
    // separator, while 816 shows the server's text.
    case 816:
    case 817:
        ListEnabled = true;
        Q_EMIT ButtonsChanged();
        ChannelList->Flush();
        if (numeric == 816) {
            Output.AddBmp(16, ircx, std::string(content));
        } else {
            Output.AddBmp(16, ircx, "End of ListX");
            ShowSeparator();
        }
        if (FMainForm)
            FMainForm->SetProgress(0, 0);
        Q_EMIT ListingChanged(false);
        return;
    case 818: {
        std::string_view rest = content;
        const std::string channel(NextWord(rest));
        const std::string name(NextWord(rest));
        const std::string value(StripColon(rest));
        // The property window receives every property, whether a view is attached to it or not.
        PropertyWindow().Receive(this, channel, name, value);
        // Without a window to show the properties in, each is shown here.
        if (!PropertyWindow().ViewAttached())
            WindowOrSelf(channel)->Output.AddBmp(16, ircx, "PROP " + channel + " " + name + " " + value);
        return;
    }
    case 819: {
        std::string_view rest = content;
        const std::string channel(NextWord(rest));
        if (TChildForm* window = ChildWindow(channel)) {
            window->Output.AddBmp(16, ircx, "PROP " + std::string(rest));
            window->Output.AddFg(ColourOf(clOutputFg), "-");
        } else {
            Output.AddBmp(16, ircx, "PROP " + channel + " " + std::string(rest));
        }
        // 819 closes a property listing: the end line and a "-" line go to the channel's window
        // when one exists, and the property window is told the list is over.
        PropertyWindow().EndOfList(this, channel);
        return;
    }
    default:
        // 801 to 810
        Output.AddBmp(16, ircx, bare);
        return;
    }
}

// Every IRCX error signals the listing as over, but ListIdle and ListEnabled are not reset here.
void TServerForm::FSockIRCXError(std::string_view, std::string_view content)
{
    Q_EMIT ListingChanged(false);
    // "#chan :text" reads as "#chan text".
    std::string text(StripColon(content));
    // The colon is erased at colon + 1, so the space before it stays; any later " :" is kept.
    if (const size_t colon = text.find(" :"); colon != std::string::npos)
        text.erase(colon + 1, 1);
    Output.AddBmp(13, ColourOf(clError), text);
    ShowSeparator();
}
