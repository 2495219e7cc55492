#pragma once

namespace corvana {

// Reads the desktop's font list and matches the application families on a
// worker thread, once per process. Both are process-wide and cost the UI
// thread some 10 ms at its first text; started early, they overlap the rest
// of the start-up. Needs the QGuiApplication; safe to call more than once.
void warmUpFonts();

} // namespace corvana
