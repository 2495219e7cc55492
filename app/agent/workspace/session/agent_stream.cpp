#include "app/agent/workspace/session/agent_stream.h"
