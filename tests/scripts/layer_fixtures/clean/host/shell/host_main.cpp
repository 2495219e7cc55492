#include "app/core/shell/main_window.h"
