#pragma once

#include "platform/Platform.h"

// The desktop's services through Qt: its URL handlers, clipboard and bell.
class TQtPlatform : public TPlatform
{
public:
    bool OpenDocument(const std::string& target) override;
    void Beep() override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
};
