#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TNimbalForm;
class TServerForm;

// Where commands reach parts of the program that are built on their own: DCC chats and
// transfers, the file server, the bio files, the media player, the channel list, the links
// window and the notify list. Those parts set the hooks they serve when they start; a command
// whose hook is unset says so in the server window (or, where nothing visible is lost, goes on
// without it).
struct TCommandSeams
{
    // DCC CHAT nick: opens the chat window for nick, listening for the peer; the port to offer,
    // or nothing when no chat could be started (the hook has said why).
    std::function<std::optional<int>(TServerForm* server, const std::string& nick)> StartDCCChat;

    // DCC SEND / TSEND with a file: registers the outgoing transfer (kind 0 normal, 1 turbo);
    // its listening port and the file's size, or nothing when it could not start.
    struct TSendOffer
    {
        int Port = 0;
        uint64_t Size = 0;
    };
    std::function<std::optional<TSendOffer>(TServerForm* server, const std::string& nick, const std::string& path,
                                            int kind)>
        StartSend;
    // DCC SEND / TSEND without a file: the files to offer and whether they go turbo (turbo is
    // the preset); nothing when the choice was cancelled.
    struct TSendChoice
    {
        std::vector<std::string> Files;
        bool Turbo = false;
    };
    std::function<std::optional<TSendChoice>(TServerForm* server, bool turbo)> ChooseSendFiles;
    // Shown after each offer unless [DCC] SendHandler is set.
    std::function<void()> ShowDCCManager;
    // DCCMSG: a line into an established DCC chat window.
    std::function<void(TNimbalForm* chat, const std::string& text)> SendChatLine;
    // ME in a DCC chat window: the action goes to the partner.
    std::function<void(TNimbalForm* chat, const std::string& text)> SendChatAction;

    // BIO SEND nick and BIO VIEW nick.
    std::function<void(TServerForm* server, const std::string& nick)> SendBio;
    std::function<void(const std::string& path)> ViewBio;

    // FACCESS: file-server access for nick, rooted at folder, with a limit of gets.
    std::function<void(TServerForm* server, const std::string& nick, const std::string& folder, int maxGets)>
        GrantFileServerAccess;

    // "$mediafile": the item selected in the media player's list.
    std::function<std::string()> SelectedMediaFile;

    // LIST: the channel list is emptied before a new listing.
    std::function<void(TServerForm* server)> ClearChannelList;
    // LINKS: whether the links window is open, and that a listing starts (into the window, or
    // as text in the server window).
    std::function<bool(TServerForm* server)> LinksWindowOpen;
    std::function<void(TServerForm* server, bool intoWindow)> StartLinks;
    // ISON typed by the user: the notify list shows the next reply.
    std::function<void(TServerForm* server)> CountManualIson;
};

// The process-wide hooks.
TCommandSeams& CommandSeams();
// Points the seams served by the session (notify list, channel list, links window) at it.
void InstallSessionCommandSeams();
