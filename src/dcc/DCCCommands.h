#pragma once

class TWindowHost;

// Connects the DCC and BIO commands (and DCCMSG) to the chat windows and transfers here.
void InstallDCCCommandSeams();

// "DCC File Sender...": asks for a nick and files, then offers each with /dcc send (tsend
// when turbo is chosen) in the active window; nothing while no window is open.
void RunDCCFileSender(TWindowHost* main);
