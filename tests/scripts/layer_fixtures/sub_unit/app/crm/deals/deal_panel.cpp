#include "app/crm/clients/detail/client_page.h"
