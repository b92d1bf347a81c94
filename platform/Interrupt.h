// A console program's surroundings: the user's interrupt (Ctrl-C) as a flag looked at between
// steps, and a reader of its output that goes away.
#pragma once

namespace plat {

// From now on the first interrupt only raises the flag; a second one ends the process as
// usual, so that a program stuck in a long wait can still be stopped.
void CatchInterrupt();
// True once an interrupt has come since CatchInterrupt.
bool InterruptRequested();

// Writing to a pipe whose reader has gone fails with an error instead of ending the process.
void IgnoreBrokenPipe();
// Right after a failed write to standard output: true when it failed because nobody reads
// the pipe any more, which is no error of the program's.
bool WriteFoundNoReader();

// Whether the standard error output goes to a terminal, where a progress line may be redrawn.
bool ErrorOutputIsTerminal();
// Whether standard input and output both are a terminal, where keys can be read as they are
// pressed and a whole screen drawn.
bool InputAndOutputAreTerminal();

} // namespace plat
