#include "app/data/sync/sync_runner.h"
#include "app/core/shell/section_page.h"
