#include "commands/CommandSeams.h"

TCommandSeams& CommandSeams()
{
    static TCommandSeams seams;
    return seams;
}
