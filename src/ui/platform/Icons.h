#pragma once

#include <QIcon>

// The program's own pictures, drawn as vector line icons so they stay sharp at any size and
// follow the palette (dark and light themes). Highlighted (hover) versions use the palette's
// highlight colour.
enum TIconId {
    // tool bar images 0-10, in the order of their names in toolbar.irc
    icLogin, icOptions, icAliases, icPopups, icEvents, icDCCSend, icMedia, icLinks, icNotify, icHelp, icExit,
    // tab and tree kinds 0-4
    icServer, icChannel, icQuery, icDCCChat, icAlert,
    icOnline, icOffline, icProgram,
};

QIcon NimbalIcon(TIconId id);
// The image of a tab kind: 0 server, 1 channel, 2 query, 3 DCC chat, 4 alert; anything else
// gives no image.
QIcon KindIcon(int kind);
// The program icon with pixmaps at the usual sizes (for the window manager and the tray).
QIcon ProgramIcon();
