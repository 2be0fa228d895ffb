#pragma once

#include <string_view>

// Whether script source ending in done ends in an operand (a name, a number, ")", "]" or a
// closing quote, blanks aside): a "*1" after it is a multiplication, not the parameter tail.
// Script files and named or inline scripts take their parameters apart alike.
bool EndsInOperand(std::string_view done);
