#pragma once

#include <functional>
#include <string>
#include <string_view>

class TServerForm;

// What an own message is sent as.
enum class TMessageKind { PrivMsg, Notice, Action };

// Sends a message of ours to target through the paced queue, cut into as many lines as IRC's
// line limit needs once the server has put our prefix in front (see MessageSplit.h). shown is
// called with each piece, in order, so the echo matches what others receive.
void SendOwnMessage(TServerForm* server, TMessageKind kind, const std::string& target, std::string_view text,
                    const std::function<void(const std::string& piece)>& shown = {});
