#include "app/crm/deals/deal_page.h"
#include "app/shell_api/section_page.h"
