/*
 * Sends our own messages, notices and actions, each cut so every line still fits once the server
 * prepends our prefix, and echoes each piece through an optional callback. The prefix length, the
 * command and the target set each line's room.
 */
#include "commands/OwnMessages.h"

#include "irc/MessageSplit.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/IniFile.h"

namespace {

// ":nick!user@host " as the server will write it: our address once the server has shown it
// to us (our own JOIN), else the longest it may be.
size_t OwnPrefixLength(TServerForm* server, const std::string& nick)
{
    auto it = server->AddressList.find(LowerAscii(nick));
    // An empty Address means the server has not yet shown us our own address.
    if (it != server->AddressList.end() && !it->second.Address.empty())
        return 1 + nick.size() + 1 + it->second.Address.size() + 1;
    return WorstPrefixLength(nick);
}

} // namespace

void SendOwnMessage(TServerForm* server, TMessageKind kind, const std::string& target, std::string_view text,
                    const std::function<void(const std::string& piece)>& shown)
{
    TXiRC* sock = server->FSock;
    // The socket's current nick is used, falling back to MyNick() while it is still empty.
    const size_t prefix = OwnPrefixLength(server, sock->CurrentNick.empty() ? server->MyNick() : sock->CurrentNick);
    // An action goes out as a CTCP inside a PRIVMSG, so its room is asked with an extra 9 held
    // back.
    const size_t room = kind == TMessageKind::Notice ? MessageRoom("NOTICE", target, prefix)
                        : kind == TMessageKind::Action ? MessageRoom("PRIVMSG", target, prefix, 9)
                                                       : MessageRoom("PRIVMSG", target, prefix);
    for (const std::string& piece : SplitMessage(text, room)) {
        switch (kind) {
        case TMessageKind::PrivMsg: sock->SendPrivMsg(target, piece); break;
        case TMessageKind::Notice: sock->SendNotice(target, piece); break;
        case TMessageKind::Action: sock->SendCTCP(target, "ACTION", piece); break;
        }
        // shown defaults to empty; when set, it runs right after each piece is queued, so the echo
        // keeps the sending order.
        if (shown)
            shown(piece);
    }
}
