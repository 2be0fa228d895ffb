/*
 * Declares the Qt implementation of the TDialogs interface. Each override is defined in
 * QtDialogs.cpp and opens a dialog owned by the active window, else the visible main window.
 */
#pragma once

#include "platform/Dialogs.h"

// The dialogs as desktop widgets, parented to the active window.
class TQtDialogs : public TDialogs
{
public:
    void ShowMessage(const std::string& text) override;
    TAnswer Ask(const std::string& title, const std::string& text, bool withCancel) override;
    bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override;
    std::optional<std::string> OpenFileName(const TFileQuery& query) override;
    std::optional<std::string> ChooseFolder(const TFileQuery& query) override;
    std::optional<std::string> SaveFileName(const TFileQuery& query) override;
    bool NewConnection(TNewConnection& model) override;
    // Colours travel as 0x00BBGGRR; nullopt when the user cancels.
    std::optional<uint32_t> PickColour(uint32_t initial) override;
    TDCCAnswer DCCFileRequest(TDCCRequest& request) override;
    TDCCAnswer DCCChatRequest(const TDCCRequest& request) override;
    bool DCCSendFiles(TDCCSendQuery& query) override;
};
