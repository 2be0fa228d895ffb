/*
 * Keeps the installed dialogs in one pointer and answers with a static headless set while that
 * pointer is null.
 */
#include "platform/Dialogs.h"

#include "platform/HeadlessDialogs.h"

namespace {
TDialogs* gDialogs = nullptr;
}

TDialogs& Dialogs()
{
    static THeadlessDialogs headless;
    return gDialogs ? *gDialogs : headless;
}

void SetDialogs(TDialogs* dialogs)
{
    gDialogs = dialogs;
}
