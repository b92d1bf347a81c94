// The user's interrupt (Ctrl-C) as a flag that a console program looks at between steps.
#pragma once

namespace plat {

// From now on the first interrupt only raises the flag; a second one ends the process as
// usual, so that a program stuck in a long wait can still be stopped.
void CatchInterrupt();
// True once an interrupt has come since CatchInterrupt.
bool InterruptRequested();

// Writing to a pipe whose reader has gone fails with an error instead of ending the process.
void IgnoreBrokenPipe();

} // namespace plat
