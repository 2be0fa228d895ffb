#include "app/HeadlessFront.h"

#include "app/SignalWatcher.h"
#include "settings/DataFolders.h"

#include <QCoreApplication>

#include <cstdio>

THeadlessFront::THeadlessFront(QObject* parent) : QObject(parent)
{
    FSignals = new TSignalWatcher(this);
    connect(FSignals, &TSignalWatcher::StopRequested, this, [this](int) { Stop(); });
}

bool THeadlessFront::Start(const std::string& launchFile)
{
    (void)launchFile; // opened once server windows exist
    std::string error;
    if (!InitDataFolders(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    CreateDefaultFolders();
    return true;
}

void THeadlessFront::Stop()
{
    if (FStopped)
        return;
    FStopped = true;
    StoreDataFolders();
    QCoreApplication::exit(0);
}
