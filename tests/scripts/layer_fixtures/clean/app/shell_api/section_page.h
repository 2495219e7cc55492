#pragma once
#include "app/ui_kit/toast.h"
