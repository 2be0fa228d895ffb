/*
 * Refuses to open documents, beeps silently and keeps the clipboard in a member string, so text
 * that is set is read back.
 */
#include "platform/HeadlessPlatform.h"

bool THeadlessPlatform::OpenDocument(const std::string&)
{
    return false;
}

void THeadlessPlatform::Beep()
{
}

std::string THeadlessPlatform::ClipboardText()
{
    return FClipboard;
}

void THeadlessPlatform::SetClipboardText(const std::string& text)
{
    FClipboard = text;
}
