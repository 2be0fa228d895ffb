// What a channel or query window does for its widget: the input line and its completion,
// output clicks, the nick list's double-click, the "Channel" menu and the system menu's items.
#include "windows/ChildForm.h"

#include "platform/Platform.h"
#include "settings/ColourScheme.h"
#include "settings/IniFile.h"
#include "windows/NickList.h"
#include "windows/OutputSetup.h"
#include "windows/ServerLink.h"
#include "windows/WindowHost.h"

void TChildForm::CreateServices()
{
    if (FLink)
        Background.Load();
    Output.OnDblClick = [this](TTextScroller*) { OutputDblClick(); };
    Output.OnLinkClick = [this](TTextScroller*, const std::string& link) { OutputLinkClick(link); };
    Input.OnSend = [this](const std::string& text) {
        TypeLine(text);
        // Ready for the next recipient.
        if (FKindValue == ckMessages)
            Input.Assign("/msg ");
    };
    Input.OnComplete = [this](const std::string& word) { return CompleteWord(word); };
    // Incoming private messages ask for "/msg " in the Messages window; what the user is
    // typing there is not thrown away for it.
    connect(this, &TChildForm::InputTextChanged, this, [this] {
        if (Input.Text().empty())
            Input.Assign(InputText);
    });
    if (FMainForm)
        connect(FMainForm, &TWindowHost::WindowActivated, this, &TChildForm::NoteDeactivated);
}

void TChildForm::NoteDeactivated(TNimbalForm* active)
{
    const bool wasActive = FWasActive;
    FWasActive = active == this;
    // [Misc] NoScroll: one row up, so the view stays where the user left it while new text
    // comes in, until the user scrolls down again.
    if (wasActive && !FWasActive && FLink && FLink->Settings.NoScroll)
        Output.ScrollUp(1);
}

TChildForm::TFirstShowing TChildForm::FirstShowing() const
{
    if (FKindValue == ckChannel || !FOpenedByOthers)
        return fsActivate;
    if (FLink && FLink->Settings.NoInterrupt && !(FMainForm && FMainForm->ActiveChildMaximized))
        return fsMinimised;
    return fsBehind;
}

void TChildForm::RememberRecipient(const std::string& line)
{
    if (line.size() <= 5 || !SameTextAscii(std::string_view(line).substr(0, 5), "/msg "))
        return;
    const size_t begin = line.find_first_not_of(' ', 5);
    if (begin == std::string::npos)
        return;
    const std::string entry = "/msg " + line.substr(begin, line.find(' ', begin) - begin);
    std::erase(History, entry);
    Input.AppendHistory(entry);
}

std::string TChildForm::CompleteWord(const std::string& word) const
{
    if (word.empty())
        return {};
    if (word[0] == '#')
        return FLink ? FLink->CompleteChannel(word) : std::string();
    if (!NickList)
        return {};
    const int row = NickList->SearchNick(word);
    return row < 0 ? std::string() : NickList->Entry(row).Nick + " ";
}

void TChildForm::OutputDblClick()
{
    if (!FLink)
        return;
    const TSettings& s = FLink->Settings;
    const std::string& command = FKindValue == ckChannel ? s.PerformChannel
                                 : FKindValue == ckQuery ? s.PerformQuery
                                 : FKindValue == ckDCCChat ? s.PerformDCCChat
                                                           : std::string();
    if (!command.empty())
        FLink->ExecuteInActiveWindow(command);
}

void TChildForm::OutputLinkClick(const std::string& link)
{
    // "<nick>" as printed in front of a message: that member becomes the only selection.
    if (link.size() > 2 && link.front() == '<') {
        const size_t close = link.find('>');
        if (close != std::string::npos && close > 1) {
            if (NickList)
                NickList->SelectNick(std::string_view(link).substr(1, close - 1));
            return;
        }
    }
    if (FLink)
        FLink->OutputLinkClick(link, WindowName);
    else if (FMainForm)
        FMainForm->OpenLink(link);
}

void TChildForm::NickListDblClick(int row)
{
    if (!FLink || !NickList || row < 0 || row >= NickList->Count())
        return;
    const TNickItem& entry = NickList->Entry(row);
    if (TNimbalForm* query = FLink->LookupWindow(entry.Nick, entry.Address, true))
        query->ShowWindow();
}

void TChildForm::ChannelModeClick()
{
    if (FLink)
        FLink->ExecuteInActiveWindow("/chanmode");
}

void TChildForm::ChannelPropertiesClick()
{
    if (FLink)
        FLink->Runner->ExecuteLine(WindowName, "/chanmode", false);
}

void TChildForm::ChannelBanListClick()
{
    if (FLink)
        FLink->Runner->ExecuteLine(WindowName, "/mode " + WindowName + " +b", false);
}

void TChildForm::ViewLogClick()
{
    if (!Log || Log->FileName().empty())
        return;
    // The file is closed while another program reads it, and picked up again afterwards.
    const bool logging = Log->Logging();
    if (logging)
        Log->StopLogging();
    Platform().OpenDocument(Log->FileName());
    if (logging)
        Log->StartLogging();
}

void TChildForm::StartLoggingClick()
{
    if (Log)
        Log->StartLogging();
}

void TChildForm::StopLoggingClick()
{
    if (Log)
        Log->StopLogging();
}

void TChildForm::SaveBufferClick()
{
    const std::string error = SaveOutputBuffer(Output, Log && Log->Logging() ? Log->FileName() : std::string());
    if (!error.empty())
        Output.AddBmp(13, ColourOf(clError), error);
}
