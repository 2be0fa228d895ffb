#include "app/HeadlessFront.h"

#include "app/MainForm.h"
#include "app/SignalWatcher.h"
#include "app/StdinReader.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "text/TextUtils.h"
#include "windows/NimbalForm.h"
#include "output/TextScroller.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// "bot" for ".../bot.npf".
std::string ProfileName(const std::string& profile)
{
    const size_t slash = profile.find_last_of("/\\");
    std::string name = slash == std::string::npos ? profile : profile.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

THeadlessFront::THeadlessFront(QObject* parent) : QObject(parent)
{
    FSignals = new TSignalWatcher(this);
    connect(FSignals, &TSignalWatcher::StopRequested, this, [this](int) { Stop(); });
}

bool THeadlessFront::Start(const std::string& launchFile)
{
    // Written in blocks to a pipe or file (a flood is many lines); a terminal keeps its lines.
    if (!isatty(fileno(stdout)))
        std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
    std::string error;
    if (!InitDataFolders(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    LoadColourScheme();
    FMainForm = new TMainForm(this);
    FMainForm->ChannelMonitorShown = false;
    connect(FMainForm, &TMainForm::WindowAdded, this, &THeadlessFront::WindowAdded);
    FMainForm->Create();
    FMainForm->FirstShow(launchFile, false);
    // Nothing to open at start: one server window for the active profile, so that /server
    // can be typed.
    if (FMainForm->ServerWindows().empty())
        FMainForm->OpenProfile(ActiveProfile());
    connect(FMainForm, &TMainForm::ExitRequested, this, &THeadlessFront::Stop, Qt::QueuedConnection);

    // Not owned: a thread blocked in a read cannot be joined at exit, so it is left to end
    // with the process.
    auto* reader = new TStdinReader();
    connect(reader, &TStdinReader::LineRead, this, [this](const QByteArray& line) { InputLine(line.toStdString()); },
            Qt::QueuedConnection);
    reader->start();
    return true;
}

void THeadlessFront::WindowAdded(TNimbalForm* window)
{
    // Without a frame the newest window is the active one, as a new child window would be.
    FMainForm->ActivateWindow(window, true);
    connect(window, &TNimbalForm::OutputChanged, this, [this, window] {
        const int index = FMainForm->TabIndex(window);
        std::string untabbed;
        const std::string& caption =
            index >= 0 ? FMainForm->Tabs()[size_t(index)].Caption : (untabbed = window->Caption());
        std::string& text = FLineText; // kept, so a flood does not allocate a line each time
        StripAttrs(window->Output.LastLine(), text);
        if (!Quiet) {
            std::fwrite(caption.data(), 1, caption.size(), stdout);
            std::putc('\t', stdout);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::putc('\n', stdout);
            FlushSoon();
        }
        // Errors go to standard error as well, marked, so a service manager's log shows them.
        const TTextScroller& output = window->Output;
        if (output.StoredCount() > 0 && output.StoredGlyph(output.StoredCount() - 1) == 13) {
            std::fflush(stdout); // in order, where both go to one log
            std::fprintf(stderr, "error: %s\t%s\n", caption.c_str(), text.c_str());
        }
    });
}

void THeadlessFront::FlushSoon()
{
    // A burst of lines is written at once when the event loop is next idle, not line by line.
    if (FFlushPending)
        return;
    FFlushPending = true;
    QTimer::singleShot(0, this, [this] {
        FFlushPending = false;
        std::fflush(stdout);
    });
}

void THeadlessFront::InputLine(const std::string& line)
{
    if (FStopped || !FMainForm)
        return;
    TNimbalForm* window = FMainForm->ActiveWindow();
    std::string text = line;
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) {
        const std::string name = line.substr(0, tab);
        text = line.substr(tab + 1);
        window = nullptr;
        for (size_t i = 0; i < FMainForm->Tabs().size() && !window; ++i) {
            TNimbalForm* w = FMainForm->Tabs()[i].Window;
            if (SameTextAscii(FMainForm->Tabs()[i].Caption, name) || SameTextAscii(w->WindowName, name) ||
                SameTextAscii(w->Caption(), name))
                window = w;
        }
        // The server window's caption changes while it connects (host, network, nick): it also
        // answers to "status" (the first one) and to its profile's name.
        for (TServerForm* server : FMainForm->ServerWindows()) {
            if (window)
                break;
            if (SameTextAscii(name, "status") || SameTextAscii(name, ProfileName(server->Profile)))
                window = server;
        }
        if (!window) {
            std::fprintf(stderr, "error: no window named %s (status names the server window)\n", name.c_str());
            return;
        }
    }
    if (!window && !FMainForm->ServerWindows().empty())
        window = FMainForm->ServerWindows().front();
    if (window)
        window->TypeLine(text);
}

void THeadlessFront::Stop()
{
    if (FStopped)
        return;
    FStopped = true;
    if (FMainForm)
        FMainForm->Shutdown();
    // The reader may sit in a blocking read; the process ends without waiting for it.
    std::fflush(stdout);
    StoreDataFolders();
    QCoreApplication::exit(0);
}
