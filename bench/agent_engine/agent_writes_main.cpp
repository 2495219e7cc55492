// build/bench/agent_engine/bench-agent-writes: a confirmed write with its undo,
// then the client-name resolver the writes use, each against its floor.

#include "bench/agent_engine/agent_writes_bench.h"
#include "tests/support/test_main.h"

int main(int argc, char **argv)
{
    corvana::test::TestApplication app(argc, argv);
    const int writes = followupWriteBench();
    const int resolver = clientResolverBench();
    return writes != 0 ? writes : resolver;
}
