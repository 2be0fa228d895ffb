#include "app/HeadlessFront.h"

#include "app/MainForm.h"
#include "app/NimbalForm.h"
#include "app/SignalWatcher.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/TextUtils.h"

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

void THeadlessFront::Stop()
{
    if (FStopped)
        return;
    FStopped = true;
    if (FMainForm)
        FMainForm->Shutdown();
    StoreDataFolders();
    QCoreApplication::exit(0);
}
