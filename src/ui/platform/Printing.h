#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QWidget;

// What is printed: a heading over lines of text, one printed line each, on further pages as
// needed.
struct TPrintJob
{
    enum TLayout {
        // A window's transcript: a millimetre's margin, the heading plain, four empty lines below.
        plTranscript,
        // A text being edited (an alias, a popup menu): a centimetre's margin, the heading bold.
        plDocument,
    };
    QString Heading;
    QStringList Lines;
    QFont Font;
    TLayout Layout = plDocument;
};

// Printing through Qt Print Support. It lives in a module (libnimbal_print.so) that the program
// loads at the first print or printer setup, so a session that prints nothing never maps Qt
// Print Support and the printer plug-ins.
class TPrinting
{
public:
    virtual ~TPrinting() = default;
    // The page setup of the printer the program keeps for the rest of the run.
    virtual void PageSetup(QWidget* parent) = 0;
    // Asks which printer (the kept one, for a transcript) and prints: false when cancelled or
    // nothing could be printed.
    virtual bool Print(QWidget* parent, const TPrintJob& job) = 0;
    // Writes the job into a PDF file without asking; false when it cannot be written.
    virtual bool PrintToFile(const QString& pdf, const TPrintJob& job) = 0;
};

// The entry point of a print module: its printing (kept by the caller), or nullptr when the
// module was built against another version of this interface.
constexpr int PrintModuleVersion = 1;
constexpr const char* PrintModuleEntry = "NimbalCreatePrinting";
using TCreatePrinting = TPrinting* (*)(int version);

// The print module's printing, loaded from `paths` (default: where the program keeps its
// modules) at the first call and kept; nullptr with the reason when no module loads, tried
// again at the next call.
TPrinting* LoadPrinting(std::string& error);
TPrinting* LoadPrinting(const std::vector<std::string>& paths, std::string& error);

// Prints a job through the module, or tells the user why printing is not available.
void PrintJob(QWidget* parent, const TPrintJob& job);
// Opens the page setup through the module, or tells the user why it is not available.
void PrintPageSetup(QWidget* parent);
