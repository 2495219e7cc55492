#pragma once

namespace corvana {

// Lines logged in the last second before quitting are still waiting for the
// batch timer: write them on aboutToQuit, and turn SIGTERM and SIGINT into an
// ordinary quit of the event loop (a self-pipe: the handler only writes a
// byte) so the same path runs. Once per process; needs the application object.
void installQuitLogFlush();

} // namespace corvana
