#include "api_errors_test.h"
#include "data_mode_test.h"
#include "date_time_test.h"
#include "ecma_regex_test.h"
#include "helpers_test.h"
#include "http_auth_test.h"
#include "http_send_test.h"
#include "json_reader_test.h"
#include "logger_test.h"
#include "preferences_test.h"
#include "private_files_test.h"
#include "secure_storage_test.h"
#include "telemetry_test.h"
#include "tests/support/test_main.h"

#include <ctime>

int main(int argc, char **argv)
{
    // One fixed zone, so local-time texts are the same on every machine.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    return corvana::test::runTestClasses<LoggerTest, HttpAuthTest, HttpSendTest, ApiErrorsTest, DateTimeTest, PreferencesTest,
                                         DataModeTest, TelemetryTest, SecureStorageTest, HelpersTest, JsonReaderTest,
                                         PrivateFilesTest, EcmaRegexTest>(argc, argv);
}
