#include "app/ProgramEnd.h"

#include "support/ParallelStrips.h"

#include <cstdio>
#include <cstdlib>

namespace ProgramEnd {

void beforeTheApplicationEnds() { ParallelStrips::leaveWorkersToTheProcessEnd(); }

void endProcess(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

}
