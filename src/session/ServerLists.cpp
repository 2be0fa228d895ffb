// The notify list's hooks, the channel listing and the channel list's menu.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "session/ListWindows.h"
#include "session/NotifyList.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "text/TextMarkup.h"
#include "windows/WindowHost.h"

// Creates the notify list and the channel list and installs the listing and IRCX handlers. The
// notify list always exists but is loaded from the profile only when enabled there. The handlers
// use ChannelList, so it is created before they are wired.
void TServerForm::WireLists()
{
    using V = std::string_view;
    Notify = new TNotifyList(this);
    if (IniCached(Profile)->ReadBool("Notify", "Enabled", false))
        Notify->Load(Profile);
    ChannelList = new TChannelList(this);
    ChannelFilter.Load(Profile);
    FSock->OnListBegin = [this] { FSockListBegin(); };
    FSock->OnList = [this](V data) { FSockList(data); };
    FSock->OnListEnd = [this] { FSockListEnd(); };
    FSock->OnIRCX = [this](V rpl, V content) { FSockIRCX(rpl, content); };
    FSock->OnIRCXError = [this](V rpl, V content) { FSockIRCXError(rpl, content); };

}

void TServerForm::SetChannelFilter(const TChannelFilter& filter)
{
    ChannelFilter = filter;
    // Without a profile the filter lives only in memory.
    if (!Profile.empty())
        ChannelFilter.Save(Profile);
}

// --- the listing ---

void TServerForm::FSockListBegin()
{
    Q_EMIT ListingChanged(true);
    FListProgress = 0;
    if (FMainForm)
        FMainForm->SetProgress(0, ChannelCount);
    ChannelList->Clear();
    ShowStatus("Listing channels");
    // A listing already started by an earlier list line keeps the filter that FSockList captured;
    // only an idle one captures it here.
    if (ListIdle)
        FListingFilter = ChannelFilter;
    // Running from here: the filter stays the one captured now.
    ListIdle = false;
}

void TServerForm::FSockList(std::string_view data)
{
    // A listing nobody started takes the filter as it is now.
    if (ListIdle)
        FListingFilter = ChannelFilter;
    ListIdle = false;
    // Rows are filtered by FListingFilter, the filter taken when the listing began, not by
    // ChannelFilter.
    ChannelList->AddListReply(data, FListingFilter);
    // Every line advances the bar, shown or not; the bar is told now and then.
    if ((++FListProgress & 255) == 0 && FMainForm)
        FMainForm->SetProgress(FListProgress, ChannelCount);
}

// Flush runs before the row count and Dropped are reported. Setting ListIdle lets the next listing
// capture the filter as it is then.
void TServerForm::FSockListEnd()
{
    ListEnabled = true;
    Q_EMIT ButtonsChanged();
    ChannelList->Flush();
    ShowStatus(std::to_string(ChannelList->Rows().size()) + " channels listed");
    if (ChannelList->Dropped() > 0)
        ShowStatus(std::to_string(ChannelList->Dropped()) + " more channels were not listed: the list is full");
    ShowStatus("End of list");
    ShowSeparator();
    ListIdle = true;
    ChannelList->Sort(ChannelList->SortColumn(), false);
    if (FMainForm)
        FMainForm->SetProgress(0, 0);
    Q_EMIT ListingChanged(false);
}

void TServerForm::AbandonListing()
{
    // Returns at once when no listing runs, so repeated errors signal nothing twice. Unlike
    // FSockListEnd, it neither reports counts nor sorts the rows.
    if (ListIdle)
        return;
    ListIdle = true;
    ListEnabled = true;
    Q_EMIT ButtonsChanged();
    ChannelList->Flush();
    if (FMainForm)
        FMainForm->SetProgress(0, 0);
    Q_EMIT ListingChanged(false);
}

// --- the channel list's menu ---

void TServerForm::ChannelListAction(int row, TChannelListAction action)
{
    // Clear and Reload act on the whole list and need no row; the LIST reply refills it through
    // FSockListBegin, FSockList and FSockListEnd.
    if (action == claClear) {
        ChannelList->Clear();
        return;
    }
    if (action == claReload) {
        ChannelList->Clear();
        FSock->SendLine("LIST", false);
        return;
    }
    // A negative row, or one past the end, does nothing.
    if (row < 0 || size_t(row) >= ChannelList->Rows().size())
        return;
    const TChannelList::TRow& entry = ChannelList->Rows()[size_t(row)];
    switch (action) {
    case claJoin: FSock->SendLine("join " + entry.Channel, true); return;
    case claUsers: FSock->SendLine("WHO " + entry.Channel, false); return;
    case claMode: FSock->SendLine("MODE " + entry.Channel, false); return;
    case claTopic: FSock->SendLine("TOPIC " + entry.Channel, false); return;
    case claShowLink:
    case claVisitLink: {
        // Only the topic's last link is used; a topic without one makes both actions do nothing.
        const std::string link = LastLink(entry.Topic);
        if (link.empty())
            return;
        if (action == claVisitLink) {
            Platform().OpenDocument(link);
        } else {
            ShowStatus(link);
            ShowSeparator();
        }
        return;
    }
    default: return;
    }
}

void TServerForm::SaveChannelList()
{
    TFileQuery query;
    query.Title = "Select a file...";
    query.Filter = "Text files (*.txt)";
    query.DefaultExt = "txt";
    query.Folder = AppPath();
    // Proposed as <NetworkName>-List.txt in the application folder. A cancelled dialog saves
    // nothing, and a failed save shows the error text.
    query.FileName = AppPath() + NetworkName + "-List.txt";
    const std::optional<std::string> file = Dialogs().SaveFileName(query);
    if (!file)
        return;
    std::string error;
    if (!ChannelList->SaveToFile(*file, error))
        ShowError("Could not save the channel list to " + *file + ": " + error);
}

void TServerForm::LoadChannelList()
{
    TFileQuery query;
    query.Title = "Select a channel list...";
    query.Filter = "Text files (*.txt)";
    query.Folder = AppPath();
    query.FileName = "*.txt";
    const std::optional<std::string> file = Dialogs().OpenFileName(query);
    // A cancelled dialog loads nothing; a failed load reports the file and the error text.
    if (!file)
        return;
    std::string error;
    if (!ChannelList->LoadFromFile(*file, error))
        ShowError("Could not load the channel list " + *file + ": " + error);
}
