#include "app/ProgramEnd.h"

#include "support/BackgroundTasks.h"
#include "support/LeakCheck.h"
#include "support/ParallelStrips.h"

#include <cstdio>
#include <cstdlib>

namespace ProgramEnd {

void beforeTheApplicationEnds()
{
    ParallelStrips::leaveWorkersToTheProcessEnd();
    BackgroundTasks::leaveToTheProcessEnd();
}

void endProcess(int status)
{
    std::fflush(nullptr);
    // Without the exit handlers, a sanitizer build's leak check is this process's own to run.
    status = LeakCheck::statusAfterCheck(status);
    std::_Exit(status);
}

}
