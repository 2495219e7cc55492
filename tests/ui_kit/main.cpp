/*
 * Runs the UI kit tests in one process: the theme tests first, then the listed test classes, with
 * the summed failures as the exit code.
 */
#include "widgets/network_image_test.h"
#include "app/ui_kit/motion.h"
#include "tests/support/test_main.h"
#include "tests/ui_kit/file_picker_test.h"
#include "tests/ui_kit/markdown/markdown_blocks_test.h"
#include "tests/ui_kit/markdown/streaming_markdown_test.h"
#include "tests/ui_kit/relative_time_test.h"
#include "tests/ui_kit/widgets/controls_test.h"
#include "tests/ui_kit/widgets/design_system_test.h"
#include "tests/ui_kit/widgets/feedback_test.h"
#include "tests/ui_kit/widgets/pull_to_refresh_test.h"
#include "tests/ui_kit/widgets/text_blocks_test.h"

int runThemeTests(int argc, char **argv);

int main(int argc, char **argv)
{
    // Comes first, since widgets need an application object.
    corvana::test::TestApplication app(argc, argv);
    // State changes land at once; the few tests that need motion turn it back on.
    corvana::motion::setAnimationsEnabled(false);
    // Failures are added up rather than returned at once, so the other classes still run after a
    // failing theme test.
    int failures = runThemeTests(argc, argv);
    failures += corvana::test::runEach<FeedbackTest, ControlsTest, DesignSystemTest, MarkdownBlocksTest, StreamingMarkdownTest,
                                       RelativeTimeTest, ProgressOverlayTest, NetworkImageTest, TextBlocksTest,
                                       FilePickerTest, PullToRefreshTest>(argc, argv);
    return failures;
}
