#include "app/crm/deals/deal_page.h"
#include "app/core/shell/section_page.h"
