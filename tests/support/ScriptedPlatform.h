#pragma once

#include "platform/Platform.h"

// A platform for tests: records what the program asked for instead of doing it. Installs
// itself while it lives.
class TScriptedPlatform : public TPlatform
{
public:
    TScriptedPlatform();
    ~TScriptedPlatform() override;

    std::vector<std::string> Opened;   // documents and web addresses
    std::vector<std::string> Started;  // "program arg1 arg2"
    std::vector<std::string> Trashed; // files moved to the trash (they are deleted)
    int Beeps = 0;
    std::vector<TSound> Sounds; // system sounds of a kind (BEEP with a type)
    std::string Clipboard;
    bool StartSucceeds = true;
    bool OpenSucceeds = true; // false: as a desktop without a browser
    std::string Login = "tester";
    bool NotificationArea = false;

    bool OpenDocument(const std::string& target) override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    void Beep() override;
    void SystemSound(TSound sound) override;
    bool MoveToTrash(const std::string& path) override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    std::string LocalHostName() override;
    std::string LocalAddress() override;
    std::string LoginName() override { return Login; }
    bool HasNotificationArea() override { return NotificationArea; }
};
