/*
 * Keeps a channel window's operator buttons in the profile's "OpsPanel" section as a Count plus
 * Btn0, Btn1, … entries, and falls back to built-in defaults. It runs a button's command on the
 * selected nicks. TOpsPanel is made lazily for each window and reads the buttons once. It writes
 * every edit at once, and again on destruction if anything was edited. It passes the window's
 * status changes on as Changed.
 */
#include "windows/OpsPanel.h"

#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/ServerLink.h"

namespace {
// A damaged "Count" must not make a window build a million buttons.
constexpr int kMaxButtons = 200;
} // namespace

TOpsButton TOpsButton::Make(const std::string& captionText, const std::string& command)
{
    TOpsButton button;
    // Only a leading "@" marks operators-only: "@Kick" gives caption "Kick", "Kick@" stays as it
    // is, and an empty caption is never operators-only.
    button.OpsOnly = !captionText.empty() && captionText[0] == '@';
    button.Caption = button.OpsOnly ? captionText.substr(1) : captionText;
    button.Command = command;
    return button;
}

std::string TOpsButton::Stored() const
{
    // Pairs with Make through ReadOpsButtons: an operators-only "Kick" running "/kick # $1" is
    // stored as "@Kick:/kick # $1". Reading splits at the first colon, so colons inside the
    // command survive.
    return (OpsOnly ? "@" : "") + Caption + ":" + Command;
}

std::vector<TOpsButton> DefaultOpsButtons(int banMode)
{
    const std::string kick = "/kick # $1 $?=\"Enter a reason\"";
    // Kick/Ban chains a ban and the kick with "|"; with banMode 2 the command reads "/ban # $1 2
    // |/kick # $1 …".
    return {TOpsButton::Make("Mode/Topic", "/chanmode"), TOpsButton::Make("@Toggle Ops", "/toggleops"),
            TOpsButton::Make("@Kick User", kick),
            TOpsButton::Make("@Kick/Ban", "/ban # $1 " + std::to_string(banMode) + " |" + kick)};
}

std::vector<TOpsButton> ReadOpsButtons(const std::string& profile, int banMode)
{
    auto ini = IniCached(profile);
    // The cap is applied before the check, so a missing or negative count gives the defaults and a
    // count of a million yields 200 buttons.
    const int count = std::min(ini->ReadInteger("OpsPanel", "Count", 0), kMaxButtons);
    if (count <= 0)
        return DefaultOpsButtons(banMode);
    std::vector<TOpsButton> buttons;
    for (int i = 0; i < count; ++i) {
        const std::string key = "Btn" + std::to_string(i);
        // A missing entry becomes a button captioned with its own key that only displays a notice;
        // for i = 0 the caption is "Btn0" and the notice names button 1.
        const std::string entry =
            ini->ReadString("OpsPanel", key, key + ":/display *** No command assigned to button " + std::to_string(i + 1));
        const size_t colon = entry.find(':');
        // Without a colon the whole entry is the caption and the command is empty.
        buttons.push_back(colon == std::string::npos ? TOpsButton::Make(entry, "")
                                                     : TOpsButton::Make(entry.substr(0, colon), entry.substr(colon + 1)));
    }
    return buttons;
}

bool WriteOpsButtons(const std::string& profile, const std::vector<TOpsButton>& buttons)
{
    TIniFile ini = IniOpen(profile);
    // Erasing first drops entries left over from a longer set, such as Btn5 after shrinking to
    // five buttons.
    ini.EraseSection("OpsPanel");
    ini.WriteInteger("OpsPanel", "Count", int(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i)
        ini.WriteString("OpsPanel", "Btn" + std::to_string(i), buttons[i].Stored());
    return IniCommit(ini);
}

TOpsPanel* TOpsPanel::Of(TChildForm* window)
{
    if (!window)
        return nullptr;
    // Only direct children are searched, so repeated calls for one window return the panel made
    // the first time.
    if (auto* panel = window->findChild<TOpsPanel*>(QString(), Qt::FindDirectChildrenOnly))
        return panel;
    return new TOpsPanel(window);
}

TOpsPanel::TOpsPanel(TChildForm* window) : QObject(window), FWindow(window)
{
    TServerLink* server = window->ServerLink();
    FProfile = server ? server->Profile : std::string();
    // Without a link or profile, the defaults with ban mode 2 are used and Store never writes.
    FButtons = FProfile.empty() ? DefaultOpsButtons(2) : ReadOpsButtons(FProfile, server->Settings.BanMode);
    // The window's status changes are re-emitted as Changed, so the view can show or hide the
    // operators-only buttons.
    connect(window, &TChildForm::OwnStatusChanged, this, &TOpsPanel::Changed);
}

TOpsPanel::~TOpsPanel()
{
    // Writing again on close makes this window's set the last one stored, even if another window
    // stored a different set in the meantime.
    if (FEdited)
        Store();
}

void TOpsPanel::Store()
{
    if (!FProfile.empty())
        WriteOpsButtons(FProfile, FButtons);
}

int TOpsPanel::AddButton(const std::string& captionText, const std::string& command)
{
    // Returns -1 once the cap is reached, otherwise the index of the new last button.
    if (Count() >= kMaxButtons)
        return -1;
    FButtons.push_back(TOpsButton::Make(captionText, command));
    FEdited = true;
    Store();
    Q_EMIT Changed();
    return Count() - 1;
}

void TOpsPanel::EditButton(int index, const std::string& captionText, const std::string& command)
{
    if (index < 0 || index >= Count())
        return;
    FButtons[size_t(index)] = TOpsButton::Make(captionText, command);
    FEdited = true;
    Store();
    Q_EMIT Changed();
}

void TOpsPanel::DeleteButton(int index)
{
    if (index < 0 || index >= Count())
        return;
    FButtons.erase(FButtons.begin() + index);
    FEdited = true;
    Store();
    Q_EMIT Changed();
}

bool TOpsPanel::OperatorView() const
{
    return FWindow->IsOwner || FWindow->IsOp || FWindow->IsHalfop;
}

bool TOpsPanel::PanelVisible() const
{
    const TServerLink* server = FWindow->ServerLink();
    return OperatorView() || (server && server->Settings.OpsPanel);
}

void TOpsPanel::Click(int index)
{
    if (index < 0 || index >= Count())
        return;
    // The button is copied, so what runs does not depend on the list staying unchanged while the
    // command executes.
    const TOpsButton button = FButtons[size_t(index)];
    // OperatorView shows these buttons to half-ops too, but a click here needs operator or owner
    // status.
    if (button.OpsOnly && !FWindow->IsOp && !FWindow->IsOwner) {
        // The refusal is printed in the window's own output, followed by a "-" line.
        FWindow->Output.AddBmp(13, ColourOf(clError), "You need ops for this command");
        FWindow->Output.AddFg(ColourOf(clOutputFg), "-");
        return;
    }
    TServerLink* server = FWindow->ServerLink();
    // Without a runner the click does nothing and prints nothing.
    if (!server || !server->Runner)
        return;
    const std::string nicks = FWindow->NickList ? FWindow->NickList->SelectedNickText() : std::string();
    // Copies: the command may wait (a prompt for the reason) while the window closes.
    const std::string target = FWindow->WindowName;
    server->Runner->ExecuteWithParameters(nicks, target, button.Command);
}
