/*
 * Builds and runs a child window of a server link: a channel, query, DCC chat or other kind. The
 * constructor splits the name, makes the nick list for channels and copies the profile, then
 * configures the output, creates services and starts the log, in that order. StartLog wires the
 * log and the output to each other in both directions. The caption is rebuilt from name, modes and
 * topic whenever one of them changes. Typed input runs through FLink's "ON INPUT" event and
 * runner, and closing parts a channel that is still joined before unregistering from the link.
 */
#include "windows/ChildForm.h"

#include "irc/XiRC.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "text/TextUtils.h"
#include "windows/NickList.h"
#include "windows/OutputSetup.h"
#include "windows/ServerLink.h"
#include "windows/WindowHost.h"

#include <algorithm>

namespace {

// ckQuery, ckMessages and ckCustom all fall to the default and get a query tab.
TNimbalForm::TTabKind TabKindOf(TChildForm::TKind kind)
{
    switch (kind) {
    case TChildForm::ckChannel: return TNimbalForm::tkChannel;
    case TChildForm::ckDCCChat: return TNimbalForm::tkDCCChat;
    default: return TNimbalForm::tkQuery;
    }
}

} // namespace

TChildForm::TChildForm(TServerLink* server, const std::string& name, TKind kind)
    : TNimbalForm(server ? server->Window()->MainForm() : nullptr, TabKindOf(kind), server ? server->Form() : nullptr,
                  server,
                  // A DCC chat outlives its server window: the main window keeps it.
                  kind == ckDCCChat && server && server->Window()->MainForm()
                      ? static_cast<QObject*>(server->Window()->MainForm())
                      : static_cast<QObject*>(server ? server->Window() : nullptr)),
      FKindValue(kind)
{
    // Only the first "!" splits: "bob!u@h" gives the name "bob" and keeps the whole text in
    // FullAddress; without "!" FullAddress stays empty.
    const size_t bang = name.find('!');
    if (bang != std::string::npos) {
        FullAddress = name;
        WindowName = name.substr(0, bang);
    } else {
        WindowName = name;
    }
    if (kind == ckChannel) {
        NickList = new TNickList(this);
        if (server) {
            NickList->Coloured = server->Settings.ColorNickList;
            NickList->NickColours = server->Settings.NickColors;
            NickList->IgnoreMatch = [server](std::string_view address) {
                return server->Settings.IgnoreEnabled && IsIgnored(address, server->Settings);
            };
            NickList->NotifyMatch = [server](std::string_view nick) { return server->IsNotifyNick(nick); };
        }
    }
    if (server)
        FProfile = server->Profile;
    // Read at creation, before any setup; FirstShowing later uses it to keep the window behind.
    FOpenedByOthers = server && server->FSock && server->FSock->Dispatching();
    SetKind(kind);
    SetCaption(WindowName);
    // StartLog comes last, so anything StartLogging shows through OnShow lands in an output that
    // is already configured.
    ConfigureOutput();
    CreateServices();
    StartLog();
}

void TChildForm::StartLog()
{
    const TLogKind kind = FKindValue == ckChannel ? TLogKind::Channel
                          : FKindValue == ckDCCChat ? TLogKind::DCCChat
                                                    : TLogKind::Query;
    // Without a link the log gets a null settings pointer and no network callback, and it is never
    // started here.
    Log = std::make_unique<TWindowLog>(kind, FLink ? &FLink->Settings : nullptr);
    Log->Name = WindowName;
    if (!FullAddress.empty())
        Log->Address = FullAddress.substr(FullAddress.find('!') + 1);
    if (FLink)
        Log->Network = [server = FLink] { return server->NetworkName; };
    // Wiring in both directions: the log's status lines appear in the output with their glyph and
    // slot colour, and the output's Logging flag follows the log.
    Log->OnShow = [this](int glyph, TColourSlot slot, const std::string& text) { Output.AddBmp(glyph, ColourOf(slot), text); };
    Log->OnLoggingChanged = [this](bool on) { Output.Logging = on; };
    // Every line the output hands to its logging callback is written by this window's log.
    Output.OnLogging = [this](TTextScroller*, const std::string& text) { Log->LogLine(text); };
    if (!FLink)
        return;
    const TSettings& s = FLink->Settings;
    const bool wanted = kind == TLogKind::Channel ? s.LogChannel : kind == TLogKind::DCCChat ? s.LogDCCChat : s.LogQuery;
    if (wanted)
        Log->StartLogging();
}

TChildForm::~TChildForm()
{
    if (Log)
        Log->StopLogging(true);
    // Unregisters so the link can no longer reach a destroyed window.
    if (FLink)
        FLink->RemoveChildWindow(this);
}

void TChildForm::ConfigureOutput()
{
    // Colour 7 is olive from the first channel or query window on, in every output (the
    // palette is shared).
    Output.SetFourBitColorTheme(TOLVAColor);
    // Without a link only the colour theme is set, because every other output setting comes from
    // the profile.
    if (!FLink)
        return;
    // The prefix selects the profile's output settings for this kind; ckMessages and ckCustom use
    // "Query".
    const char* prefix = FKindValue == ckChannel ? "Channel" : FKindValue == ckDCCChat ? "DCC" : "Query";
    ::ConfigureOutput(Output, FLink->Profile, FLink->Settings, prefix, FMainForm);
}

void TChildForm::SetKind(TKind kind)
{
    FKindValue = kind;
    Q_EMIT KindChanged();
}

void TChildForm::SetWindowName(const std::string& name)
{
    // Same name: no caption change, no log rename and no main-window rename.
    if (name == WindowName)
        return;
    WindowName = name;
    SetCaption(name);
    if (Log)
        Log->Name = name;
    if (FMainForm)
        FMainForm->RenameWindow(this, name);
}

void TChildForm::UpdateCaption()
{
    // No empty brackets for a channel without modes, no dangling colon without a topic.
    std::string caption = WindowName;
    if (!Modes.empty())
        caption += " [" + Modes + "]";
    if (!Topic.empty())
        caption += ": " + StripAttrs(Topic);
    SetCaption(caption);
}

void TChildForm::SetTopic(const std::string& topic)
{
    if (topic == Topic)
        return;
    Topic = topic;
    UpdateCaption();
    Q_EMIT TopicChanged();
}

void TChildForm::ApplyModes(const std::string& modeText)
{
    // Only the first word counts; parameters after the space are ignored, as are unknown letters
    // and 'e' without IRCX. Example: Modes "nt" with "+ik-t key" gives "nti", then "ntik", then
    // "nik", and "ikn" after sorting.
    const std::string word = modeText.substr(0, modeText.find(' '));
    const bool ircx = FLink && FLink->IRCXMode;
    std::string set = Modes;
    bool adding = true;
    for (char c : word) {
        if (c == '+' || c == '-') {
            adding = c == '+';
            continue;
        }
        const bool known = std::string_view("diklmnprstuz").find(c) != std::string_view::npos || (c == 'e' && ircx);
        if (!known)
            continue;
        const size_t at = set.find(c);
        if (adding && at == std::string::npos)
            set += c;
        else if (!adding && at != std::string::npos)
            set.erase(at, 1);
    }
    // Sorted so the caption shows the letters in one fixed order, whatever order they arrived in.
    std::sort(set.begin(), set.end());
    Modes = set;
    UpdateCaption();
}

void TChildForm::TypeLine(const std::string& text)
{
    if (!FLink)
        return;
    FLink->NoteTyped(this);
    size_t start = 0;
    // Using <= lets a trailing line feed end on an empty piece, which is skipped. "a\r\nb" gives
    // "a" and then "b".
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::erase(piece, '\r');
        if (!piece.empty()) {
            // Ordinary windows keep every piece in the history; the Messages window instead
            // remembers only the recipient of its first piece.
            if (FKindValue != ckMessages)
                Input.AppendHistory(piece);
            else if (start == 0)
                RememberRecipient(piece);
            // The piece runs only when firing "ON INPUT" returns true.
            if (FLink->FireEvent("ON INPUT", piece, WindowName, "", ""))
                FLink->Runner->ExecuteLine(WindowName, piece, false);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void TChildForm::Close()
{
    if (FLink) {
        // Parts only a channel not already left, and only while the link's connection state is
        // nonzero.
        if (FKindValue == ckChannel && !LeftChannel && FLink->ConnState() != 0)
            FLink->FSock->PartChannel(WindowName, "");
        FLink->RemoveChildWindow(this);
    }
    TNimbalForm::Close();
}

void TChildForm::SetWindowLabel(const std::string& label)
{
    if (label == WindowLabel)
        return;
    WindowLabel = label;
    Q_EMIT WindowLabelChanged();
}

void TChildForm::SetInputText(const std::string& text)
{
    InputText = text;
    Q_EMIT InputTextChanged();
}

void TChildForm::SyncOwnStatus()
{
    if (!NickList)
        return;
    const TOwnStatus& own = NickList->Own;
    // When all four flags already match there is nothing to copy and no signal.
    if (own.IsOp == IsOp && own.IsVoice == IsVoice && own.IsHalfop == IsHalfop && own.IsOwner == IsOwner)
        return;
    IsOp = own.IsOp;
    IsVoice = own.IsVoice;
    IsHalfop = own.IsHalfop;
    IsOwner = own.IsOwner;
    Q_EMIT OwnStatusChanged();
}

void TChildForm::SetChannelFlag(char letter, bool on)
{
    const size_t at = ChannelFlags.find(letter);
    // Adding an absent letter keeps ChannelFlags sorted; setting a present letter or clearing an
    // absent one does nothing.
    if (on && at == std::string::npos) {
        ChannelFlags += letter;
        std::sort(ChannelFlags.begin(), ChannelFlags.end());
    } else if (!on && at != std::string::npos) {
        ChannelFlags.erase(at, 1);
    }
}

std::string TChildForm::MemberCountText() const
{
    // Empty for every kind without a nick list.
    return NickList ? NickList->CountText() : std::string();
}
