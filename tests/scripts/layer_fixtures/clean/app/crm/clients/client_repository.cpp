#include "app/account/account_module.h"
