#pragma once

#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"

#include <QFile>
#include <QTemporaryDir>

#include <string>

// A server window logged in over a connection without a socket, in a fresh program folder
// whose profile holds the given text.
struct TSession
{
    explicit TSession(const std::string& profile = "")
    {
        SetAppPath(Dir.path().toStdString());
        InitDataFolders();
        QFile file(Dir.path() + "/default.npf");
        if (!profile.empty() && file.open(QIODevice::WriteOnly))
            file.write(profile.data(), qint64(profile.size()));
        file.close();
        Main.Create();
        TServerSetup setup;
        setup.Profile = Dir.path().toStdString() + "/default.npf";
        setup.Host = "irc.bench";
        setup.Nick = "me";
        Server = Main.OpenServerWindow(setup);
        Server->FSock->ConnectLoopback([](std::string_view) {});
        Recv(":irc.bench 001 me :Welcome");
    }
    ~TSession() { delete Server; }
    void Recv(const std::string& line) { Server->FSock->LoopbackReceive(line + "\r\n"); }

    QTemporaryDir Dir;
    TMainForm Main;
    TServerForm* Server = nullptr;
};
