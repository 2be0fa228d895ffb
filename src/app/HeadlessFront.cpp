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

#include <QCoreApplication>

#include <cstdio>

THeadlessFront::THeadlessFront(QObject* parent) : QObject(parent)
{
    FSignals = new TSignalWatcher(this);
    connect(FSignals, &TSignalWatcher::StopRequested, this, [this](int) { Stop(); });
}

bool THeadlessFront::Start(const std::string& launchFile)
{
    std::string error;
    if (!InitDataFolders(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    LoadColourScheme();
    FMainForm = new TMainForm(this);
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
        const std::string caption = index >= 0 ? FMainForm->Tabs()[size_t(index)].Caption : window->Caption();
        std::printf("%s\t%s\n", caption.c_str(), StripAttrs(window->Output.LastLine()).c_str());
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
        if (!window) {
            std::fprintf(stderr, "No window named %s\n", name.c_str());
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
