#include "app/shell/main_window.h"
