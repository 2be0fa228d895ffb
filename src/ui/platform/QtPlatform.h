#pragma once

#include "platform/Platform.h"

// The desktop's services through Qt: its URL handlers, clipboard, bell and notification
// area; the sounds of kinds of message are the sound theme's events, played by the desktop's
// event sound service (libcanberra, loaded at the first such sound), or the bell without it.
class TQtPlatform : public TPlatform
{
public:
    bool OpenDocument(const std::string& target) override;
    void Beep() override;
    void SystemSound(TSound sound) override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    bool HasNotificationArea() override;
};
