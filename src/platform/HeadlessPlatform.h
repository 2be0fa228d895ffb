#pragma once

#include "platform/Platform.h"

// Without a display there is nobody to show a document to; the clipboard lives in memory.
class THeadlessPlatform : public TPlatform
{
public:
    bool OpenDocument(const std::string& target) override;
    void Beep() override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;

private:
    std::string FClipboard;
};
