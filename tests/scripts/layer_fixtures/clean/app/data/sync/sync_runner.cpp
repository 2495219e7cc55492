#include "app/shell_api/section_page.h"
#include "app/ui_kit/toast.h"
#include "sync_runner.moc"
