#include "app/core/json.h"
#include "app/data/sync/outbox.h"
