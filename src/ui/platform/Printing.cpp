/*
 * Loads the print module on demand and routes print and page-setup requests to it. LoadPrinting
 * keeps the first printing a module yields in sPrinting, and later calls reuse it. PrintJob and
 * PrintPageSetup go through OrTellWhy, which shows the loader's error to the user when nothing
 * loads.
 */
#include "ui/platform/Printing.h"

#include "platform/Dialogs.h"
#include "platform/Modules.h"

namespace {

// Never deleted: a printer must not be destroyed after the application object is.
TPrinting* sPrinting = nullptr;

TPrinting* OrTellWhy()
{
    std::string error;
    TPrinting* printing = LoadPrinting(error);
    if (!printing)
        Dialogs().ShowMessage("Printing is not available: " + error);
    return printing;
}

} // namespace

TPrinting* LoadPrinting(std::string& error)
{
    return LoadPrinting(ModulePaths("libnimbal_print.so"), error);
}

TPrinting* LoadPrinting(const std::vector<std::string>& paths, std::string& error)
{
    if (!sPrinting)
        LoadModule(paths, PrintModuleEntry, [&](QFunctionPointer entry) {
            // A module built for another interface version returns nullptr here, so the lambda
            // reports it as not accepted.
            sPrinting = reinterpret_cast<TCreatePrinting>(entry)(PrintModuleVersion);
            return sPrinting != nullptr;
        }, error);
    return sPrinting;
}

void PrintJob(QWidget* parent, const TPrintJob& job)
{
    if (TPrinting* printing = OrTellWhy())
        printing->Print(parent, job);
}

void PrintPageSetup(QWidget* parent)
{
    if (TPrinting* printing = OrTellWhy())
        printing->PageSetup(parent);
}
