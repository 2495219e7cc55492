#pragma once
#include "app/core/json.h"
