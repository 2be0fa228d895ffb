#pragma once

#include <string>

// Runs typed and generated lines for one server window: what windows and the session need of
// the command interpreter. The interpreter (commands/) is the implementation; it is given to
// each server window as it is made (see TServerLink::InterpreterFactory).
class TCommandRunner
{
public:
    virtual ~TCommandRunner() = default;
    // Runs a line in the window of target (empty: the server window); evaluate replaces
    // identifiers first.
    virtual void ExecuteLine(const std::string& target, const std::string& line, bool evaluate) = 0;
    // Runs a line as typed into the active window.
    virtual void ExecuteInActiveWindow(const std::string& line) = 0;
    // Runs text with $1 ... replaced by the words of parameters (operator buttons, popups).
    virtual void ExecuteWithParameters(const std::string& parameters, const std::string& target,
                                       const std::string& text) = 0;
};
