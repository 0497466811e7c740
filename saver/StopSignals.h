#pragma once
// SIGTERM and SIGINT as an event: each one writes a byte into a socket pair
// whose reading end the event loop watches, so the program ends from its own
// loop, cleanly, and never from inside a signal handler.

// Installs the handlers and returns the descriptor to watch (readable once a
// signal came). Throws std::system_error when the socket pair cannot be made.
int InstallStopSignals();

// Whether a stop signal came (drains what the handler wrote; never blocks).
bool StopSignalCame(int descriptor);
