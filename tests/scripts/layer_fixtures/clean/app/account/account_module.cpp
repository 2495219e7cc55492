#include "app/data/sync/sync_runner.h"
#include "app/shell_api/section_page.h"
