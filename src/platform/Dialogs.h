#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TNewConnection;

// A DCC offer from someone: who, and for a file its name, size and where to save it.
struct TDCCRequest
{
    std::string Nick;
    std::string From;        // nick!user@host
    std::string FileName;    // files only
    int64_t Size = 0;
    std::string SavePath;    // proposed; the chosen path after "Accept"
    bool ShowWarning = true; // the virus warning is shown; the user may switch it off
};

// Files to offer: to whom, which, and whether as turbo sends.
struct TDCCSendQuery
{
    std::string Nick;
    std::string Folder;
    std::vector<std::string> Files;
    bool Turbo = false;
    bool AskNick = true; // false when the nick is already given
};

// A file to choose: the filter uses Qt's form ("Nimbal IRC Profiles (*.npf)").
struct TFileQuery
{
    std::string Title;
    std::string Filter;
    std::string DefaultExt; // without the dot
    std::string Folder;
    std::string FileName;
};

// Every question that needs an answer now goes through one process-wide object: message
// boxes, input boxes, file choosers and the program's own modal dialogs. The GUI installs
// widgets, the headless program safe defaults, tests a scripted set of answers.
class TDialogs
{
public:
    enum TAnswer { mrYes, mrNo, mrCancel };

    virtual ~TDialogs() = default;

    // A message with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A question with Yes and No (and Cancel when withCancel).
    virtual TAnswer Ask(const std::string& title, const std::string& text, bool withCancel) = 0;
    // A one-line input box; false when cancelled. value holds the initial text.
    virtual bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) = 0;
    virtual std::optional<std::string> OpenFileName(const TFileQuery& query) = 0;
    virtual std::optional<std::string> SaveFileName(const TFileQuery& query) = 0;
    // A folder chooser (title, start folder); nothing when cancelled or nobody can answer.
    virtual std::optional<std::string> ChooseFolder(const TFileQuery& query) { (void)query; return std::nullopt; }
    // The "New server connection" dialog over its model; true when the user pressed Connect
    // and the model accepted the fields.
    virtual bool NewConnection(TNewConnection& model) = 0;
    // The colour dialog (0x00BBGGRR); nothing when cancelled or when nobody can answer.
    virtual std::optional<uint32_t> PickColour(uint32_t initial) { (void)initial; return std::nullopt; }
    // "DCC File Request" and "DCC Chat Request"; nobody to ask declines.
    enum TDCCAnswer { daIgnoreUser, daAccept, daDecline };
    virtual TDCCAnswer DCCFileRequest(TDCCRequest& request) { (void)request; return daDecline; }
    virtual TDCCAnswer DCCChatRequest(const TDCCRequest& request) { (void)request; return daDecline; }
    // The DCC file sender (nick, files, turbo); false when cancelled.
    virtual bool DCCSendFiles(TDCCSendQuery& query) { (void)query; return false; }
};

// The installed dialogs (headless ones until something else is installed).
TDialogs& Dialogs();
// Installs dialogs; the caller keeps ownership. nullptr goes back to the headless ones.
void SetDialogs(TDialogs* dialogs);
