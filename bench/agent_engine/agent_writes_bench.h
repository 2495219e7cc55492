#pragma once

// The halves of bench-agent-writes, each on its own space: 0 within its goal,
// 1 over it, 2 when a call went astray.
int followupWriteBench();
int clientResolverBench();
