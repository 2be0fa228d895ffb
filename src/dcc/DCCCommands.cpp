/*
 * Fills the command seams with DCC actions, so the command interpreter reaches chat windows,
 * transfers, dialogs and the transfer list only through these lambdas. Seams that produce
 * something return std::nullopt when a window, chat, port or file choice is missing. The BIO and
 * DCCMSG seams do nothing when their server, nick or DCC chat window is missing. RunDCCFileSender
 * turns a dialog choice into /dcc send or tsend commands run through the main window.
 */
#include "dcc/DCCCommands.h"

#include "commands/CommandSeams.h"
#include "dcc/DCCChatForm.h"
#include "dcc/DCCManager.h"
#include "dcc/FileServerForm.h"
#include "platform/Dialogs.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "windows/WindowHost.h"

void InstallDCCCommandSeams()
{
    TCommandSeams& seams = CommandSeams();
    // Gets a chat window for the nick from the main window and listens. The port is returned for
    // the offer; with no main window, no chat or no port, the result is nullopt.
    seams.StartDCCChat = [](TServerForm* server, const std::string& nick) -> std::optional<int> {
        TWindowHost* main = server ? server->MainForm() : nullptr;
        TDCCChatForm* chat = main ? main->OpenDCCChatWindow(server, nick) : nullptr;
        if (!chat)
            return std::nullopt;
        chat->OwnNick = server->MyNick();
        chat->SetWindowLabel(nick);
        const std::string port = chat->Listen();
        if (port.empty())
            return std::nullopt;
        return std::stoi(port);
    };
    seams.StartSend = [](TServerForm* server, const std::string& nick, const std::string& path,
                         int kind) -> std::optional<TCommandSeams::TSendOffer> {
        std::string error;
        // A send started here always begins at offset 0. The result gives the listening port and
        // file size that go into the offer.
        TDCCEntry* entry = DCCManager().StartSend(kind, path, nick, 0, server, &error);
        if (!entry) {
            if (server)
                server->ShowError("DCC SEND of " + path + " to " + nick + " failed: " + error);
            return std::nullopt;
        }
        return TCommandSeams::TSendOffer{entry->ListeningPort, static_cast<uint64_t>(entry->Size)};
    };
    seams.ChooseSendFiles = [](TServerForm*, bool turbo) -> std::optional<TCommandSeams::TSendChoice> {
        TDCCSendQuery query;
        query.Folder = SendPath();
        query.Turbo = turbo;
        // This dialog asks no nick; only the files and the turbo choice come back.
        query.AskNick = false;
        if (!Dialogs().DCCSendFiles(query) || query.Files.empty())
            return std::nullopt;
        return TCommandSeams::TSendChoice{query.Files, query.Turbo};
    };
    seams.ShowDCCManager = [] { DCCManager().RequestShow(); };
    // qobject_cast leaves any window that is not a DCC chat untouched, so a line sent to another
    // window does nothing.
    seams.SendChatLine = [](TNimbalForm* chat, const std::string& text) {
        if (auto* dcc = qobject_cast<TDCCChatForm*>(chat))
            dcc->SendChatLine(text);
    };
    seams.SendChatAction = [](TNimbalForm* chat, const std::string& text) {
        if (auto* dcc = qobject_cast<TDCCChatForm*>(chat))
            dcc->SendAction(text);
    };
    seams.SendBio = [](TServerForm* server, const std::string& nick) {
        if (!server || nick.empty())
            return;
        // Any StartSend failure, a missing user.bio included, is reported as there being no bio.
        if (!DCCManager().SendBio(server, nick))
            server->ShowError("BIO: there is no bio to send (" + AppPath() + "user.bio)");
    };
    InstallFileServerSeam();
}

void RunDCCFileSender(TWindowHost* main)
{
    // Nothing happens without a main window, with no window open, when the dialog is cancelled or
    // when it returns no nick.
    if (!main || main->Windows().empty())
        return;
    TDCCSendQuery query;
    query.Folder = SendPath();
    if (!Dialogs().DCCSendFiles(query) || query.Nick.empty())
        return;
    // Each chosen file becomes a command of its own, e.g. "/dcc tsend bob notes.txt".
    for (const std::string& file : query.Files)
        main->RunCommand(std::string(query.Turbo ? "/dcc tsend " : "/dcc send ") + query.Nick + " " + file);
}
