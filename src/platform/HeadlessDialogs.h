#pragma once

#include "platform/Dialogs.h"

// Without a display nobody can answer: messages go to standard error, questions are
// declined and choosers cancelled.
class THeadlessDialogs : public TDialogs
{
public:
    void ShowMessage(const std::string& text) override;
    TAnswer Ask(const std::string& title, const std::string& text, bool withCancel) override;
    bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override;
    std::optional<std::string> OpenFileName(const TFileQuery& query) override;
    std::optional<std::string> SaveFileName(const TFileQuery& query) override;
    bool NewConnection(TNewConnection& model) override;
};
