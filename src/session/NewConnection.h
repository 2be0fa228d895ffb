#pragma once

#include "session/ServerSetup.h"

#include <string>
#include <vector>

// The "New server connection" dialog's model: the fields, where they come from (the profile
// and Servers.ini), and what Connect stores and hands on. The dialog in ui/ only shows and
// edits these fields.
class TNewConnection
{
public:
    explicit TNewConnection(std::string profile);

    std::string Profile;
    std::vector<std::string> Networks;
    std::string Network;
    std::vector<std::string> Servers; // entries "host:port[,port...]" of the network
    std::string Server;               // the text in the server box
    std::string Password;
    std::vector<std::string> Nicknames; // the lines of the nickname box
    std::string RealName;
    std::string Email;
    bool Invisible = true;
    bool ServerMessages = false;
    bool Wallops = false;
    bool ConnectNow = false;
    bool ShowOnStartup = true;
    bool UseTLS = true;

    static constexpr const char* DefaultNetwork = "Libera.Chat";
    static constexpr const char* DefaultServer = "irc.libera.chat";
    static constexpr const char* DefaultPort = "7000";
    static constexpr const char* MissingFields = "Please fill in required fields (Nicknames, email, and real name)";
    static constexpr const char* ProfileFilter = "Nimbal IRC Profiles (*.npf)";

    // Fills the network list and every field from the profile.
    void Load();
    // Refills the server list from the network's section and picks its first entry.
    void SelectNetwork(const std::string& network);
    // The server text as typed or picked: the network follows it (the network listing the host,
    // else the host itself), with that network's server list; false when the network stays.
    bool ServerTyped(const std::string& text);

    // Checks the required fields (false with the message in error), stores everything in
    // the profile and nimbal.ini and prepares Result.
    bool Connect(std::string* error = nullptr);
    // What Connect hands to the main window.
    const TServerSetup& Result() const { return FResult; }
    // "+" and the ticked modes i, s, w; empty when none is ticked.
    std::string UserModes() const;

    // "Load...": the file becomes the profile (also in nimbal.ini) and the fields are refilled.
    bool LoadProfile(const std::string& file);
    // "Save...": the profile is copied to the file, which becomes the profile.
    bool SaveProfileAs(const std::string& file);

    // Asks for a profile with the installed dialogs and loads or saves it.
    bool LoadProfileDialog();
    bool SaveProfileDialog();

private:
    TServerSetup FResult;
};

// The user-mode text for the three boxes: "+" followed by i, s, w as ticked; empty for none.
std::string UserModeText(bool invisible, bool serverMessages, bool wallops);
// The port of a server entry's port text: the part before the first ",", 6667 when that is
// empty or not a port number.
