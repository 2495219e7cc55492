/*
 * Declares the entry point that fills the shell's quotation and product slots.
 */
#pragma once

namespace corvana {

class ShellRegistry;

void registerQuotesInto(ShellRegistry &registry);

} // namespace corvana
