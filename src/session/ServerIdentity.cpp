// The stored identity checked before it goes into the registration lines: a damaged profile
// (a nick of megabytes, a user name with spaces) is reported here instead of being sent.
#include "session/ServerForm.h"

#include "irc/IdentityCheck.h"
#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "session/NewConnection.h"
#include "settings/Ini.h"
#include "settings/Settings.h"

#include <algorithm>
#include <utility>

// Walks the profile's Nick<n> keys from NickFallbackCounter up to NickCount inclusive and returns
// the first one NickProblem accepts, reporting each rejected one. The counter is a member, so each
// call resumes after the last key tried. With NickCount 4 and the counter at 3, Nick3 and Nick4
// are tried; once both are spent, every later call returns an empty string at once.
std::string TServerForm::NextUsableProfileNick()
{
    const int count = IniCached(Profile)->ReadInteger("Main", "NickCount", 0);
    while (NickFallbackCounter <= count) {
        const std::string key = "Nick" + std::to_string(NickFallbackCounter++);
        // A missing key reads as the key name itself, so an absent Nick5 is checked as the nick
        // "Nick5".
        const std::string nick = IniCached(Profile)->ReadString("Main", key, key);
        if (const std::string problem = NickProblem(nick); !problem.empty()) {
            ShowError("The nick " + key + " of the profile cannot be used (" + problem + "): " + ShortForMessage(nick));
            continue;
        }
        return nick;
    }
    return {};
}

// Repairs the nick, alternate nick, user name (kept in Email) and real name (kept in UserName) in
// place, and returns true when a nick remains. With none left the connection dialog is offered
// once: the recursive call passes true, so a second failure returns false instead of reopening it.
// Cancelling also returns false.
bool TServerForm::CheckIdentity(bool dialogOffered)
{
    TUser& user = FSock->UserInfo;
    if (const std::string problem = NickProblem(user.Nick); !problem.empty()) {
        ShowError("The nick stored in the profile cannot be used (" + problem + "): " + ShortForMessage(user.Nick));
        // Cleared so that, if no replacement turns up below, the empty nick leads to the dialog
        // path.
        user.Nick.clear();
        // Nick1 and Nick2 are the two just looked at: the list goes on from Nick3.
        NickFallbackCounter = std::max(NickFallbackCounter, 3);
        // A usable alternate nick is promoted, and its slot is refilled from the profile list,
        // possibly with an empty string.
        if (NickProblem(user.AltNick).empty())
            user.Nick = std::exchange(user.AltNick, NextUsableProfileNick());
        else
            user.Nick = NextUsableProfileNick();
        if (!user.Nick.empty())
            ShowStatus("Using the nick " + user.Nick + " instead");
    }
    if (!user.AltNick.empty()) {
        if (const std::string problem = NickProblem(user.AltNick); !problem.empty()) {
            ShowError("The alternate nick stored in the profile cannot be used (" + problem +
                      "): " + ShortForMessage(user.AltNick));
            NickFallbackCounter = std::max(NickFallbackCounter, 3);
            user.AltNick = NextUsableProfileNick();
        }
    }
    if (const std::string problem = UserWordProblem(user.Email); !problem.empty()) {
        ShowError("The user name (e-mail) stored in the profile cannot be used (" + problem + "): " +
                  ShortForMessage(user.Email) + "; using " + DefaultUserName());
        user.Email = DefaultUserName();
    }
    if (const std::string problem = RealNameProblem(user.UserName); !problem.empty()) {
        ShowError("The real name stored in the profile cannot be used (" + problem + "): " +
                  ShortForMessage(user.UserName) + "; using Nimbal IRC");
        user.UserName = "Nimbal IRC";
    }
    if (!user.Nick.empty())
        return true;
    ShowError("No nick of the profile can be used: choose one in the connection dialog");
    if (dialogOffered)
        return false;
    TNewConnection model(Profile);
    model.Load();
    if (!Dialogs().NewConnection(model))
        return false;
    Configure(model.Result());
    return CheckIdentity(true);
}
