#include "app/crm/clients/client_repository.h"
#include "app/account/auth_flow.h"
