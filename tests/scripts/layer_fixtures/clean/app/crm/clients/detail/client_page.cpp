#include "app/crm/deals/deal_page.h"
#include "app/crm/clients/client_repository.h"
