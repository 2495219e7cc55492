#include "app/crm/deals/deal_repository.h"
