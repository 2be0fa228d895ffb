#pragma once

#include "windows/ChildForm.h"

#include <string>

class TSockets;

// A DCC chat: a direct connection to one partner, made by connecting to their offer or by
// listening for them after ours, on which both sides exchange lines of text. Listed by the
// main window under the partner's nick; it outlives the server window it came from.
class TDCCChatForm : public TChildForm
{
    Q_OBJECT
public:
    TDCCChatForm(TServerForm* server, const std::string& nick);
    ~TDCCChatForm() override;

    // True when we made the offer and wait for (or were reached by) the partner.
    bool Listening = false;
    // Our nick when the chat was set up, in front of our own lines.
    std::string OwnNick;

    // Connects to an offer: address as the offer carries it (the 32-bit number, or dotted).
    void Connect(const std::string& address, const std::string& port);
    // Listens for the partner and returns the port for the offer ("" when none could be had).
    std::string Listen();
    // Prints and sends a line when connected (DCCMSG); no command check.
    void SendChatLine(const std::string& text);
    // Prints and sends an action when connected (/me typed here).
    void SendAction(const std::string& text);
    bool Connected() const;

    // Enter in the input line: "/" runs a command here, anything else is said to the partner.
    void TypeLine(const std::string& text) override;
    // A popup item of the window: with "/" a command, else text with $1 as the partner.
    void PopupCommand(const std::string& command);
    // With [DCC] WarnOnClose, a connected chat asks first.
    bool CloseQuery() override;

    // Lines longer than this without a line end are shown in pieces.
    static constexpr size_t MaxLineBytes = 16 * 1024;

private:
    TSockets* MakeSocket();
    void Established();
    void DataArrived();
    void ShowMessage(const std::string& message);
    void SessionEnded(bool failed, const std::string& error);
    // Prints text as our own line (highlighted as set) and sends what is given.
    void Say(const std::string& shown, const std::string& sent, bool markLinks);
    bool Fire(const char* event, const std::string& text);
    std::string Partner() const;

    TSockets* FSocket = nullptr;
    std::string FPeerIP;
    std::string FPending; // bytes after the last line end
    bool FEnded = false;
};
