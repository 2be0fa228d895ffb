#pragma once

#include "logs/WindowLog.h"
#include "windows/InputLine.h"
#include "windows/NimbalForm.h"
#include "windows/OutputBackground.h"

#include <memory>

#include <string>
#include <vector>

class TNickList;
class TServerForm;

// A window of a server connection besides its status window: a channel, a query, a DCC
// chat, the shared "Messages" window or an output-only window. It belongs to one server
// window, which finds it by name and writes into it.
class TChildForm : public TNimbalForm
{
    Q_OBJECT
public:
    enum TKind : uint8_t { ckChannel = 0, ckQuery = 1, ckDCCChat = 2, ckMessages = 3, ckCustom = 4 };

    // name may be "nick!user@host": the part before "!" is the window's name.
    TChildForm(TServerLink* server, const std::string& name, TKind kind);
    ~TChildForm() override;

    TKind Kind() const { return FKindValue; }
    void SetKind(TKind kind);
    // A query partner's new nick: name, caption, tab and tree entry.
    void SetWindowName(const std::string& name);
    // The channel topic (with codes); the caption shows it without them.
    void SetTopic(const std::string& topic);
    // The channel's mode letters from a mode text ("+ik-t key"); the caption follows.
    void ApplyModes(const std::string& modeText);
    // The caption for the topic: name [modes]: topic without codes.
    void UpdateCaption();

    std::string FullAddress;
    std::string Topic;
    std::string Modes; // sorted letters
    bool IsOp = false, IsVoice = false, IsHalfop = false, IsOwner = false;
    bool NamesInProgress = false;
    bool Rejoining = false;
    bool LeftChannel = false;
    // The text of the label in the window's tool bar: own nick " on " network.
    std::string WindowLabel;
    void SetWindowLabel(const std::string& label);
    std::vector<std::string> History;
    // The text of the input line, when the window sets it ("/msg " in the Messages window).
    std::string InputText;
    void SetInputText(const std::string& text);
    int HistoryIndex = 0;
    // The window's log; started at creation when the profile logs this kind of window.
    std::unique_ptr<TWindowLog> Log;
    // The members of a channel window (null for other kinds); owned by the window.
    TNickList* NickList = nullptr;
    // Own status flags from the nick list.
    void SyncOwnStatus();
    void SetChannelFlag(char letter, bool on);
    // "N members".
    std::string MemberCountText() const;
    // Channel flags, key and limit as the server reported them.
    std::string ChannelFlags; // letters of d e i m n p r s t u z that are set
    std::string Key;
    int Limit = 0;

    // Enter in the input line: split at line feeds, carriage returns dropped, each non-empty
    // piece goes to the history, fires "ON INPUT" and runs as typed in this window.
    void TypeLine(const std::string& text) override;
    // Closing: a channel we have not left is parted first.
    void Close() override;

    // --- window services (ChildServices.cpp) ---
    // The input line: Enter types the text here, Tab completes channels and nicks.
    TInputLine Input{History, HistoryIndex, &Output};
    // The output's picture and the system menu's "Background" items.
    TOutputBackground Background{Output, FProfile, "Channel"};
    // Tab: "#..." from the server's channel list, else the first nick of the nick list that
    // begins with word, followed by a space; empty when nothing matches.
    std::string CompleteWord(const std::string& word) const;
    // Output clicks: a double click runs the kind's [Perform] command in the active window; a
    // "<nick>" link selects that member, other links go to the server window.
    void OutputDblClick();
    void OutputLinkClick(const std::string& link);
    // A double-clicked member: its query window, in front.
    void NickListDblClick(int row);
    // How a new window first appears: channels and the windows the user opens in front; a
    // window someone else opened stays behind the active one ([Layout] NoInterrupt: starts
    // minimised unless the active window is maximised).
    enum TFirstShowing { fsActivate, fsBehind, fsMinimised };
    TFirstShowing FirstShowing() const;
    bool OpensInBackground() const override { return FirstShowing() == fsBehind; }
    // The "Channel" menus: of the tool bar ("Channel mode...", in the active window) and of
    // the system menu (in this window).
    void ChannelModeClick();
    void ChannelPropertiesClick();
    void ChannelBanListClick();
    // Stops logging while the log file is opened with its application, then goes on.
    void ViewLogClick();
    // The system menu's "Logging" items.
    void StartLoggingClick();
    void StopLoggingClick();
    void SaveBufferClick();
    // Files dropped on the window: each existing one is offered with /dcc send to the focused
    // nick (a query: its partner).
    void FilesDropped(const std::vector<std::string>& files);

Q_SIGNALS:
    void KindChanged();
    void TopicChanged();
    void InputTextChanged();
    void OwnStatusChanged();
    void WindowLabelChanged();

private:
    void ConfigureOutput();
    void StartLog();
    void CreateServices();
    // The Messages window keeps "/msg recipient" in its history, once per recipient.
    void RememberRecipient(const std::string& line);
    void NoteDeactivated(TNimbalForm* active);
    TKind FKindValue;
    // The server window's profile when the window was made (a DCC chat outlives its server).
    std::string FProfile;
    bool FWasActive = false;
    // Made while a received line was handled (a private message, a notice): someone else
    // opened it, so it does not take the keyboard.
    bool FOpenedByOthers = false;
};
