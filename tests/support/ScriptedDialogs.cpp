/*
 * Answers the program's dialogs from queues that a test fills in beforehand. Each call first adds
 * a line to Log and then takes the front of its queue. The constructor installs the object through
 * SetDialogs and the destructor removes it, so the installation lasts exactly as long as the
 * object. Open, save and folder questions share the FileNames queue through NextFileName(), and
 * both kinds of DCC request share DCCAnswers through NextDCCAnswer().
 */
#include "support/ScriptedDialogs.h"

TScriptedDialogs::TScriptedDialogs()
{
    SetDialogs(this);
}

TScriptedDialogs::~TScriptedDialogs()
{
    SetDialogs(nullptr);
}

void TScriptedDialogs::ShowMessage(const std::string& text)
{
    Log.push_back("Message: " + text);
    Messages.push_back(text);
}

TDialogs::TAnswer TScriptedDialogs::Ask(const std::string& title, const std::string& text, bool withCancel)
{
    Log.push_back("Ask: " + title + " | " + text);
    // With no queued answer, the result is Cancel when the question offers it and No otherwise.
    if (Answers.empty())
        return withCancel ? mrCancel : mrNo;
    TAnswer a = Answers.front();
    Answers.pop_front();
    return a;
}

bool TScriptedDialogs::InputQuery(const std::string& title, const std::string& prompt, std::string& value)
{
    Log.push_back("Input: " + title + " | " + prompt);
    if (Inputs.empty())
        return false;
    std::optional<std::string> a = Inputs.front();
    Inputs.pop_front();
    // A queued nullopt plays a cancelled input: the result is false and value is left as it was.
    if (!a)
        return false;
    value = *a;
    return true;
}

std::optional<std::string> TScriptedDialogs::NextFileName()
{
    if (FileNames.empty())
        return std::nullopt;
    std::optional<std::string> a = FileNames.front();
    FileNames.pop_front();
    return a;
}

std::optional<std::string> TScriptedDialogs::OpenFileName(const TFileQuery& query)
{
    Log.push_back("Open: " + query.Title);
    return NextFileName();
}

std::optional<std::string> TScriptedDialogs::ChooseFolder(const TFileQuery& query)
{
    Log.push_back("Folder: " + query.Title);
    return NextFileName();
}

std::optional<std::string> TScriptedDialogs::SaveFileName(const TFileQuery& query)
{
    Log.push_back("Save: " + query.Title);
    return NextFileName();
}

bool TScriptedDialogs::NewConnection(TNewConnection& model)
{
    Log.push_back("NewConnection");
    return OnNewConnection ? OnNewConnection(model) : false;
}

std::optional<uint32_t> TScriptedDialogs::PickColour(uint32_t)
{
    Log.push_back("Colour");
    if (Colours.empty())
        return std::nullopt;
    std::optional<uint32_t> a = Colours.front();
    Colours.pop_front();
    return a;
}

TDialogs::TDCCAnswer TScriptedDialogs::DCCFileRequest(TDCCRequest& request)
{
    Log.push_back("DCC File Request: " + request.From + " | " + request.FileName);
    return NextDCCAnswer(request);
}

TDialogs::TDCCAnswer TScriptedDialogs::NextDCCAnswer(const TDCCRequest& request)
{
    // Every request is recorded, whether an answer is queued or not, so a test can check what was
    // asked even when the queue is empty and the request is declined.
    DCCRequests.push_back(request);
    if (DCCAnswers.empty())
        return daDecline;
    const TDCCAnswer a = DCCAnswers.front();
    DCCAnswers.pop_front();
    return a;
}

TDialogs::TDCCAnswer TScriptedDialogs::DCCChatRequest(const TDCCRequest& request)
{
    Log.push_back("DCC Chat Request: " + request.From);
    return NextDCCAnswer(request);
}

bool TScriptedDialogs::DCCSendFiles(TDCCSendQuery& query)
{
    Log.push_back("DCC File Sender: " + query.Nick);
    if (DCCSends.empty())
        return false;
    // The queued query replaces the caller's whole query, including the Nick that was just logged.
    query = DCCSends.front();
    DCCSends.pop_front();
    return true;
}
