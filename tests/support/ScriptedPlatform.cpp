/*
 * Stands in for the platform while it lives: SetPlatform installs it in the constructor and
 * removes it in the destructor. Each call is recorded in a public member and answered with a fixed
 * value or one the test sets, such as OpenSucceeds and StartSucceeds.
 */
#include "support/ScriptedPlatform.h"

#include <QFile>

TScriptedPlatform::TScriptedPlatform()
{
    SetPlatform(this);
}

TScriptedPlatform::~TScriptedPlatform()
{
    SetPlatform(nullptr);
}

bool TScriptedPlatform::OpenDocument(const std::string& target)
{
    Opened.push_back(target);
    return OpenSucceeds;
}

bool TScriptedPlatform::StartProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = program;
    for (const std::string& a : arguments)
        line += " " + a;
    Started.push_back(line);
    return StartSucceeds;
}

void TScriptedPlatform::Beep()
{
    ++Beeps;
}

void TScriptedPlatform::SystemSound(TSound sound)
{
    Sounds.push_back(sound);
}

std::string TScriptedPlatform::ClipboardText()
{
    return Clipboard;
}

void TScriptedPlatform::SetClipboardText(const std::string& text)
{
    Clipboard = text;
}

std::string TScriptedPlatform::LocalHostName()
{
    return "testhost";
}

std::string TScriptedPlatform::LocalAddress()
{
    return "192.0.2.1";
}

bool TScriptedPlatform::MoveToTrash(const std::string& path)
{
    // The file is removed outright rather than moved anywhere, and only a removal that worked is
    // recorded in Trashed.
    if (!QFile::remove(QString::fromStdString(path)))
        return false;
    Trashed.push_back(path);
    return true;
}
