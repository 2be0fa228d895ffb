/*
 * Gives every question the answer that commits to nothing: messages are printed to standard error,
 * input boxes and file choosers report cancel, and the connection dialog reports no connect.
 */
#include "platform/HeadlessDialogs.h"

#include <cstdio>

void THeadlessDialogs::ShowMessage(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Cancel when it is offered, otherwise No.
TDialogs::TAnswer THeadlessDialogs::Ask(const std::string&, const std::string&, bool withCancel)
{
    return withCancel ? mrCancel : mrNo;
}

bool THeadlessDialogs::InputQuery(const std::string&, const std::string&, std::string&)
{
    return false;
}

std::optional<std::string> THeadlessDialogs::OpenFileName(const TFileQuery&)
{
    return std::nullopt;
}

std::optional<std::string> THeadlessDialogs::SaveFileName(const TFileQuery&)
{
    return std::nullopt;
}

bool THeadlessDialogs::NewConnection(TNewConnection&)
{
    return false;
}
