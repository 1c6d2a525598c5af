#pragma once

// How the program's process ends. The threads that give way to the rest of the program
// (compression in the background, the images made there, and the workers they hand strips to) run
// at a higher nice value and, on a busy machine, may wait long for a processor before they notice
// that they are to stop. Nothing of theirs is needed once the program ends: what is to be kept is
// written by then (the recovery file, whose bytes a quit or a signal makes at once, and the
// settings), and what they were making is let go of with the process. Nor is anything a task of
// the program's own beside the window (BackgroundTasks: a large dropped image's load, say) would
// hand back. So the program's end waits for none of them: the pixel cache they work for outlives
// everything else, what the tasks hand back is no longer delivered once the application object
// begins to end, and once it is gone the process ends at once, without the exit handlers and
// static destructors they could run beside.
namespace ProgramEnd {

// Before the application object goes: its end does not wait for the parallel workers or the
// program's own tasks.
void beforeTheApplicationEnds();
// After it: flushes the standard streams and ends the process with `status`. A build that checks
// for leaks checks first, as its exit handlers would have: a leak is reported and makes a status
// of 0 LeakCheck::leakedStatus.
[[noreturn]] void endProcess(int status);

}
