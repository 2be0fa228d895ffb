#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <vector>

// Dialogs for tests: every call is written to Log ("Ask: title | text", ...) and answered
// from the queues; an empty queue answers like the headless dialogs. Installs itself while
// it lives.
class TScriptedDialogs : public TDialogs
{
public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;

    std::vector<std::string> Log;
    std::vector<std::string> Messages;
    std::deque<TAnswer> Answers;
    std::deque<std::optional<std::string>> Inputs;
    std::deque<std::optional<std::string>> FileNames;
    // Plays the new-connection dialog: change the model, return what Connect would.
    std::function<bool(TNewConnection&)> OnNewConnection;
    std::deque<std::optional<uint32_t>> Colours;
    // DCC requests: the answers to give, the requests seen; files for the sender dialog.
    std::deque<TDCCAnswer> DCCAnswers;
    std::vector<TDCCRequest> DCCRequests;
    std::deque<TDCCSendQuery> DCCSends;

    void ShowMessage(const std::string& text) override;
    TAnswer Ask(const std::string& title, const std::string& text, bool withCancel) override;
    bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override;
    std::optional<std::string> OpenFileName(const TFileQuery& query) override;
    std::optional<std::string> SaveFileName(const TFileQuery& query) override;
    std::optional<std::string> ChooseFolder(const TFileQuery& query) override; // from FileNames too
    bool NewConnection(TNewConnection& model) override;
    std::optional<uint32_t> PickColour(uint32_t initial) override;
    TDCCAnswer DCCFileRequest(TDCCRequest& request) override;
    TDCCAnswer DCCChatRequest(const TDCCRequest& request) override;
    bool DCCSendFiles(TDCCSendQuery& query) override;

private:
    std::optional<std::string> NextFileName();
    TDCCAnswer NextDCCAnswer(const TDCCRequest& request);
};
