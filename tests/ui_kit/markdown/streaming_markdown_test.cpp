/*
 * Drives a StreamingMarkdown view and checks its reveal, cursor, block widgets, links, restyling
 * and layout. The reveal tests switch to manual ticking, set content, advance with revealTick and
 * call flush before they read the rendered state, so no timer decides the outcome. Tests that need
 * real geometry place the view in a ScrollHost and let events run as well. Two references recur: a
 * plain QLabel, whose sizes RichTextLabel has to match, and a fresh view given the whole text at
 * once, whose blocks a revealed view has to match in the end.
 */
#include "streaming_markdown_test.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/markdown/grapheme_text.h"
#include "app/ui_kit/markdown/markdown_code_block.h"
#include "app/ui_kit/markdown/rich_text_label.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QDesktopServices>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/test_env.h"

using namespace corvana;
using namespace std::chrono_literals;

namespace {

// Messages of the toasts raised over `window`.
QStringList toastMessages(QWidget *window)
{
    QStringList out;
    // findChildren searches the whole tree below the window, so a toast counts whichever
    // descendant it hangs on. It sees the toasts that exist at this moment, so ask while they are
    // still up.
    const auto toasts = window->findChildren<ToastView *>();
    for (const auto *t : toasts)
        out.append(t->message());
    return out;
}

// Ticks by hand and renders after each tick, as a frame would.
void tickAndRender(StreamingMarkdown &view, int ticks = 1)
{
    for (int i = 0; i < ticks; ++i)
        view.revealTick();
    // One flush follows the whole loop: with ticks = 4 the view advances four steps and renders
    // once. Without it renderedSource() would still show the previous state.
    view.flush();
}

// Holds a heading, a paragraph with inline styles and a link, an aligned table, a quote, fenced
// SQL and an ordered list. restylesOnThemeChangeAndSavesPictures relies on the heading being block
// 0 and on the code having highlighted keywords, so keep both when changing the text.
const QString &sampleAnswer()
{
    static const QString text = QStringLiteral(
        "## 本周跟进概览\n\n"
        "共跟进 **3** 家客户，其中 *1 家* 进入商务谈判，详见 [客户列表](https://example.com/clients)。\n\n"
        "| 客户 | 阶段 | 金额（万元） |\n"
        "|:--|:--|--:|\n"
        "| 星河科技 | 商务谈判 | 120 |\n"
        "| 远山制造 | 方案演示 | 45 |\n"
        "| 青禾教育 | 初步接触 | 8 |\n\n"
        "> 提示：远山制造的决策人下周出差。\n\n"
        "```sql\n"
        "-- 本周新增的跟进\n"
        "SELECT c.name, count(*) AS n\n"
        "FROM local_followups f\n"
        "JOIN local_clients c ON c.id = f.client_id\n"
        "WHERE f.created_at >= '2024-06-03'\n"
        "GROUP BY c.name\n"
        "ORDER BY n DESC;\n"
        "```\n\n"
        "1. 周三前给星河科技发报价\n"
        "2. 约远山制造做第二次演示\n");
    return text;
}

// A view inside a scroll area, as a chat list holds it.
struct ScrollHost
{
    explicit ScrollHost(int width)
    {
        // The area sets the view's width from its viewport; without this the view would keep a
        // size of its own and the width given to the constructor would not reach the blocks.
        area.setWidgetResizable(true);
        view = new StreamingMarkdown;
        view->setManualReveal(true);
        area.setWidget(view);
        area.resize(width, 60); // shorter than any answer: the view is as tall as its blocks
        area.show();
        // Delivers the show and resize events, so the view has its real width before a test sets
        // any content.
        QCoreApplication::processEvents();
    }
    // flush turns pending content into block widgets, which must come before the events that lay
    // them out. The second round of events picks up layout requests posted during the first, such
    // as those that follow a scroll bar appearing.
    void settle()
    {
        view->flush();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Where each block sits and what it shows.
    [[nodiscard]] QStringList blocks() const
    {
        QStringList out;
        for (int i = 0; i < view->blockCount(); ++i) {
            QWidget *w = view->blockWidget(i);
            const auto *label = qobject_cast<QLabel *>(w);
            const auto *code = qobject_cast<MarkdownCodeBlock *>(w);
            // One entry is class name, y and height, followed by the text. The text is appended
            // after the arg calls, so a percent sign with a digit in it cannot be taken for a
            // placeholder. A widget that is neither a label nor a code panel contributes an empty
            // text.
            out.append(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(w->metaObject()->className())).arg(w->y()).arg(w->height())
                       + (label ? label->text() : code ? code->shownCode() : QString()));
        }
        return out;
    }
    QScrollArea area;
    // Owned by the area since setWidget, so it is never deleted here and is valid as long as the
    // host.
    StreamingMarkdown *view = nullptr;
};

} // namespace

void StreamingMarkdownTest::planReveal_data()
{
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("spanMs");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("step");

    // The interval is the span divided by the remaining characters, capped at 33 ms. 5000 / 10
    // would be 500 and is cut to 33, while 5000 / 150 is 33.3 and lands on the cap by itself.
    QTest::newRow("first chunk of 10") << 10 << 5000 << 33 << 1;
    QTest::newRow("150 still at the tick cap") << 150 << 5000 << 33 << 1;
    QTest::newRow("1000 pending") << 1000 << 5000 << 5 << 1;
    // Rounding to the nearest millisecond decides the last rows: 5000 / 10000 is 0.5 and gives 1,
    // while 5000 / 20000 is 0.25 and gives 0, a timer that fires on every turn of the event loop.
    QTest::newRow("10000 pending") << 10000 << 5000 << 1 << 1;
    QTest::newRow("beyond 10000: every loop turn") << 20000 << 5000 << 0 << 1;
    QTest::newRow("short span") << 100 << 200 << 2 << 1;
}

void StreamingMarkdownTest::planReveal()
{
    QFETCH(int, remaining);
    QFETCH(int, spanMs);
    QFETCH(int, intervalMs);
    QFETCH(int, step);
    // planReveal is static and depends on its two arguments alone, so this needs no view and no
    // environment.
    const auto plan = StreamingMarkdown::planReveal(remaining, std::chrono::milliseconds(spanMs));
    QCOMPARE(plan.intervalMs, intervalMs);
    QCOMPARE(plan.step, step);
}

void StreamingMarkdownTest::revealShowsCursorUntilDone()
{
    corvana::test::TestEnv env;
    StreamingMarkdown view;
    view.setManualReveal(true);
    view.setContent(QStringLiteral("Hi **you**"), true);
    // Counting runs over the Markdown source, markers included: "Hi " is 3, the four asterisks are
    // 4 and "you" is 3.
    QCOMPARE(view.totalCount(), 10);
    QCOMPARE(view.currentPlan(), (StreamingMarkdown::RevealPlan{33, 1}));
    view.flush();
    QCOMPARE(view.renderedSource(), StreamingMarkdown::cursorText());

    tickAndRender(view, 4);
    // After four of the ten ticks the source is cut in the middle of the opening marker, so a lone
    // asterisk stands before the cursor.
    QCOMPARE(view.renderedSource(), QStringLiteral("Hi *\u258C"));
    QVERIFY(view.isCursorShown() && view.isRevealing());

    tickAndRender(view, 6);
    QCOMPARE(view.shownCount(), 10);
    QCOMPARE(view.renderedSource(), QStringLiteral("Hi **you**"));
    QVERIFY(!view.isCursorShown());
    QVERIFY(!view.isRevealing());
    // The rendered HTML is checked as well as the source: the bold markers must have become a tag,
    // and the cursor must be gone from the label too.
    auto *label = qobject_cast<QLabel *>(view.blockWidget(0));
    QVERIFY(label && label->text().contains(QStringLiteral("<b>you</b>")));
    QVERIFY(!label->text().contains(StreamingMarkdown::cursorText()));
}

void StreamingMarkdownTest::animateOffShowsAllAtOnce()
{
    corvana::test::TestEnv env;
    StreamingMarkdown view;
    view.setManualReveal(true);
    const QString text = QStringLiteral("# 标题\n\n正文");
    view.setContent(text, false);
    view.flush();
    // No tick has run, so the full count can come only from the animate argument being false.
    QCOMPARE(view.shownCount(), view.totalCount());
    QCOMPARE(view.renderedSource(), text);
    QVERIFY(!view.isRevealing());
    QCOMPARE(view.blockCount(), 2);

    // switching the reveal on for a text already out shows no cursor either
    view.setContent(text, true);
    view.flush();
    QVERIFY(!view.isCursorShown());
}

// Each row gives a text, its number of grapheme clusters, the ticks to run and what must then be
// visible. In the family row, the letter a, the joined emoji and the letter b make 3, so two ticks
// show the letter and the complete family.
void StreamingMarkdownTest::revealsWholeGraphemes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown");

    QTest::newRow("zwj family") << QStringLiteral("a\U0001F468\u200D\U0001F469\u200D\U0001F467b") << 3 << 2
                                << QStringLiteral("a\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("combining accent") << QStringLiteral("e\u0301x") << 2 << 1 << QStringLiteral("e\u0301");
    // Four regional indicators pair up into two flags. A reveal by code point would show half a
    // flag after the first tick.
    QTest::newRow("flags") << QStringLiteral("\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5") << 2 << 1
                           << QStringLiteral("\U0001F1E8\U0001F1F3");
    QTest::newRow("skin tone") << QStringLiteral("\U0001F44D\U0001F3FD好") << 2 << 1 << QStringLiteral("\U0001F44D\U0001F3FD");
}

void StreamingMarkdownTest::revealsWholeGraphemes()
{
    QFETCH(QString, text);
    QFETCH(int, total);
    QFETCH(int, ticks);
    QFETCH(QString, shown);
    corvana::test::TestEnv env;

    StreamingMarkdown view;
    view.setManualReveal(true);
    view.setContent(text, true);
    QCOMPARE(view.totalCount(), total);
    tickAndRender(view, ticks);
    // A cluster cut in two would show up here as a missing joiner, accent or modifier just before
    // the cursor.
    QCOMPARE(view.renderedSource(), shown + StreamingMarkdown::cursorText());
}

void StreamingMarkdownTest::appendedTextSegmentsLikeFreshText_data()
{
    QTest::addColumn<QString>("text");
    // Five regional indicators make two flags and a leftover one, so where a cluster ends depends
    // on how many came before it, not just on the neighbouring code point.
    QTest::newRow("emoji sequences") << QStringLiteral("家\U0001F468\u200D\U0001F469\u200D\U0001F467人\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5\U0001F1FA");
    // The accents arrive after their base letter has already been counted, and the final line feed
    // has to join the carriage return before it into one cluster.
    QTest::newRow("combining marks") << QStringLiteral("cafe\u0301\u0302 na\u0308ive\r\n");
}

void StreamingMarkdownTest::appendedTextSegmentsLikeFreshText()
{
    QFETCH(QString, text);
    // One UTF-16 unit at a time: every join point of a cluster is met mid-stream.
    GraphemeText streamed;
    // The streamed object keeps its state from prefix to prefix, while a new one segments each
    // prefix from scratch. Some prefixes end between the two halves of a surrogate pair, and the
    // two must agree there as well.
    for (qsizetype n = 1; n <= text.size(); ++n) {
        streamed.setText(text.left(n));
        GraphemeText fresh;
        fresh.setText(text.left(n));
        QCOMPARE(streamed.count(), fresh.count());
        // The loop includes count() itself, so both the empty prefix and the whole text are
        // compared, not only the cuts between them.
        for (int k = 0; k <= fresh.count(); ++k)
            QCOMPARE(streamed.left(k), fresh.left(k));
    }
}

void StreamingMarkdownTest::newChunkMidRevealKeepsShownCount()
{
    corvana::test::TestEnv env;
    StreamingMarkdown view;
    view.setManualReveal(true);
    view.setContent(QStringLiteral("0123456789"), true);
    tickAndRender(view, 4);
    QCOMPARE(view.shownCount(), 4);

    view.setContent(QStringLiteral("0123456789") + QString(1000, QLatin1Char('x')), true);
    QCOMPARE(view.shownCount(), 4);
    // The plan is made anew for what is still hidden: 1010 characters less the 4 shown. 5000 /
    // 1006 is 4.97, which rounds to 5.
    QCOMPARE(view.currentPlan(), (StreamingMarkdown::RevealPlan{5, 1})); // 1006 pending

    // the same text again leaves the reveal alone
    view.revealTick();
    view.setContent(QStringLiteral("0123456789") + QString(1000, QLatin1Char('x')), true);
    QCOMPARE(view.shownCount(), 5);
}

void StreamingMarkdownTest::shorterTextRevealsFromStart()
{
    corvana::test::TestEnv env;
    StreamingMarkdown view;
    view.setManualReveal(true);
    view.setContent(QStringLiteral("abcdefgh"), true);
    tickAndRender(view, 6);
    view.setContent(QStringLiteral("xyz"), true);
    // The new text does not begin with what was shown, so the six revealed characters count for
    // nothing. Keeping them would put the count beyond the three characters there are now.
    QCOMPARE(view.shownCount(), 0);
    view.flush();
    QCOMPARE(view.renderedSource(), StreamingMarkdown::cursorText());
    tickAndRender(view);
    QCOMPARE(view.renderedSource(), QStringLiteral("x\u258C"));
}

// Only http and https with a host may open; every other target is refused. The scheme is compared
// without regard to case, and a web scheme alone is not enough: with three slashes the host is
// empty.
void StreamingMarkdownTest::linkFiltering_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("opens");

    QTest::newRow("https") << QStringLiteral("https://example.com/a?b=1") << true;
    QTest::newRow("http") << QStringLiteral("http://example.com") << true;
    QTest::newRow("scheme case") << QStringLiteral("HTTPS://Example.com/") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:sales@example.com") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://example.com/x") << false;
    QTest::newRow("relative") << QStringLiteral("clients/42") << false;
    QTest::newRow("web scheme without host") << QStringLiteral("http:///etc/passwd") << false;
    QTest::newRow("empty") << QString() << false;
}

void StreamingMarkdownTest::linkFiltering()
{
    QFETCH(QString, target);
    QFETCH(bool, opens);
    corvana::test::TestEnv env;

    LinkRecorder browser;
    // URL handlers are registered for the whole process. With them in place an opened link lands
    // in the recorder, and no browser starts on the machine running the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // anything that slipped through would land here instead of a real program
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");

    QWidget window;
    auto *view = new StreamingMarkdown(&window);
    window.resize(400, 300);
    window.show();
    // Must be connected before openLink, since a spy records only what is emitted after it is
    // created.
    QSignalSpy refused(view, &StreamingMarkdown::unsupportedLink);
    view->openLink(target);

    // Each target takes exactly one of two ways: it is opened once with no signal and no toast, or
    // it is refused with one signal and one toast over the window.
    QCOMPARE(browser.opened.size(), opens ? 1 : 0);
    QCOMPARE(refused.size(), opens ? 0 : 1);
    QCOMPARE(toastMessages(&window), opens ? QStringList{} : QStringList{QStringLiteral("不支持打开此类链接")});

    // The recorder is a local object, so the process-wide registrations are taken back before it
    // goes out of scope.
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void StreamingMarkdownTest::renderedLinkGoesThroughFilter()
{
    corvana::test::TestEnv env;
    LinkRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");

    StreamingMarkdown view;
    QSignalSpy refused(&view, &StreamingMarkdown::unsupportedLink);
    view.setContent(QStringLiteral("见 [报价](https://example.com/q?id=1&v=2) 或 [邮件](mailto:a@b.c)"), false);
    view.flush();
    auto *label = qobject_cast<QLabel *>(view.blockWidget(0));
    QVERIFY(label);
    QVERIFY(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // With this flag on, QLabel opens links by itself instead of emitting linkActivated, and the
    // view's filter would be bypassed.
    QVERIFY(!label->openExternalLinks());

    // Emitting the label's signal stands in for a click and tests the connection from label to
    // view. The mailto link must be stopped before it gets to QDesktopServices, so no handler is
    // registered for that scheme here.
    Q_EMIT label->linkActivated(QStringLiteral("https://example.com/q?id=1&v=2"));
    Q_EMIT label->linkActivated(QStringLiteral("mailto:a@b.c"));
    QCOMPARE(browser.opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/q?id=1&v=2"))}));
    QCOMPARE(refused.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void StreamingMarkdownTest::rendersCoalescePerFrame()
{
    corvana::test::TestEnv env;
    // Real timers, a short span: ~3000 ticks, one per event-loop turn.
    QString text;
    while (text.size() < 3000)
        text += QStringLiteral("第 %1 段，带 **加粗** 和 `code`。\n\n").arg(text.size());
    StreamingMarkdown view;
    // 300 ms over about 3000 characters is 0.1 ms each, which rounds to an interval of 0.
    view.setRevealSpan(300ms);
    view.setContent(text, true);
    const int total = view.totalCount();
    // The end of the reveal alone is not enough to wait for, because the render that shows the
    // last characters can come after the last tick.
    QVERIFY(corvana::test::waitUntil([&] { return !view.isRevealing() && view.renderedSource() == text; }, 10s));

    QVERIFY(!view.isCursorShown());
    // For 3000 characters this allows fewer than 150 renders, where one render per tick would make
    // 3000.
    QVERIFY2(view.renderCount() < total / 20,
             qPrintable(QStringLiteral("%1 renders for %2 characters").arg(view.renderCount()).arg(total)));
}

void StreamingMarkdownTest::finishedBlocksKeepTheirWidgets()
{
    corvana::test::TestEnv env;
    const QString text = QStringLiteral("第一段。\n\n```python\nx = 1\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n最后一段还在变长");
    StreamingMarkdown view;
    view.setManualReveal(true);
    view.setContent(text, true);
    // The last paragraph has 8 characters, so stopping 6 short leaves its first 2 visible. All
    // four blocks then exist and only the last one still has text to come.
    tickAndRender(view, view.totalCount() - 6);
    QCOMPARE(view.blockCount(), 4);
    QWidget *first = view.blockWidget(0);
    QWidget *code = view.blockWidget(1);
    QWidget *table = view.blockWidget(2);
    auto *last = qobject_cast<QLabel *>(view.blockWidget(3));
    QVERIFY(qobject_cast<MarkdownCodeBlock *>(code));
    QVERIFY(last);
    const QString before = last->text();

    // The finished widgets are compared by pointer: had they been rebuilt, a selection or scroll
    // position inside them would be lost even though the text looks the same.
    tickAndRender(view, 6);
    QCOMPARE(view.blockWidget(0), first);
    QCOMPARE(view.blockWidget(1), code);
    QCOMPARE(view.blockWidget(2), table);
    QCOMPARE(view.blockWidget(3), last); // the growing block is updated in place
    QVERIFY(last->text() != before && last->text().contains(QStringLiteral("最后一段还在变长")));

    // a block turning into another kind is replaced, the ones before it stay
    view.setContent(QStringLiteral("第一段。\n\n    indented"), false);
    // Four blocks shrink to two: the unchanged first paragraph keeps its widget, and the surplus
    // ones at the end no longer count.
    view.flush();
    QCOMPARE(view.blockCount(), 2);
    QCOMPARE(view.blockWidget(0), first);
    QVERIFY(qobject_cast<MarkdownCodeBlock *>(view.blockWidget(1)));
}

void StreamingMarkdownTest::restylesOnThemeChangeAndSavesPictures()
{
    corvana::test::TestEnv env;
    ThemeController controller(AppThemeMode::dark);
    QWidget root;
    root.setAutoFillBackground(true);
    ThemeProvider provider(&controller, &root);
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *view = new StreamingMarkdown(&root);
    layout->addWidget(view);
    view->setContent(sampleAnswer(), false);
    root.resize(680, 400);
    root.show();
    view->flush();

    // Fits the window to its content before grabbing, so the picture shows the whole answer.
    // heightForWidth gives -1 when a layout has no height that depends on width, and sizeHint is
    // used then.
    const auto save = [&](const QString &name) {
        root.resize(680, root.heightForWidth(680) > 0 ? root.heightForWidth(680) : root.sizeHint().height());
        QCoreApplication::processEvents();
        QVERIFY(root.grab().save(corvana::test::artifactPath(name)));
    };
    const auto codeBlock = [&] {
        for (int i = 0; i < view->blockCount(); ++i)
            if (auto *b = qobject_cast<MarkdownCodeBlock *>(view->blockWidget(i)))
                return b;
        // The cast gives both return statements the same type, which the deduced return type of a
        // lambda requires.
        return static_cast<MarkdownCodeBlock *>(nullptr);
    };
    QVERIFY(codeBlock());
    // Looks the panel up again on each call instead of keeping a pointer, so the check holds
    // whether a theme change restyles the panel or replaces it.
    const auto bodyText = [&] { return codeBlock()->findChild<QLabel *>(QStringLiteral("codeBody"))->text(); };
    auto *heading = qobject_cast<QLabel *>(view->blockWidget(0));
    QVERIFY(heading);
    const QString darkText = AppPalette::dark().textPrimary.name();
    const QString lightText = AppPalette::light().textPrimary.name();
    // Colours are written into the label's HTML, so a theme change has to produce new text. A
    // repaint alone would leave the old colours in place.
    QVERIFY(heading->text().contains(darkText));
    QVERIFY(bodyText().contains(AppPalette::dark().accent.name())); // SQL keywords
    save(QStringLiteral("markdown-dark.png"));

    controller.setMode(AppThemeMode::light);
    // Waits on the heading only. The code body is read right after it without a wait of its own,
    // so both have to be restyled in the same go.
    QVERIFY(corvana::test::waitUntil([&] { return heading->text().contains(lightText); }, 2s));
    QCOMPARE(view->blockWidget(0), heading); // restyled in place
    QVERIFY(!bodyText().contains(AppPalette::dark().accent.name()));
    QVERIFY(bodyText().contains(AppPalette::light().accent.name()));
    save(QStringLiteral("markdown-light.png"));
}

// The rows also feed growingLabelAnswersAtItsWidth, so a row added here has to hold for a growing
// label as well.
void StreamingMarkdownTest::labelSizesMatchQLabel_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("margin"); // contents margins, as the code panel's body has
    const QString div = QStringLiteral("<div style=\"color:#222222;font-size:14px;\">%1</div>");
    QTest::newRow("short heading") << div.arg(QStringLiteral("<p style=\"font-size:22px;font-weight:600;\">本周跟进概览</p>")) << 0;
    QTest::newRow("long paragraph")
        << div.arg(QStringLiteral("<p>") + QStringLiteral("共跟进 <b>3</b> 家客户，其中 <i>1 家</i> 进入商务谈判，").repeated(8)
                   + QStringLiteral("</p>"))
        << 0;
    QTest::newRow("latin words") << div.arg(QStringLiteral("<p>%1</p>").arg(QStringLiteral("unbreakable-word ").repeated(20))) << 0;
    QTest::newRow("table")
        << div.arg(QStringLiteral("<table border=\"1\" cellpadding=\"6\"><tr><th>客户</th><th align=\"right\">金额</th></tr>"
                                  "<tr><td>星河科技</td><td align=\"right\">120</td></tr></table>"))
        << 0;
    QTest::newRow("list and quote")
        << div.arg(QStringLiteral("<ul><li>约客户做第二次演示</li><li>发送合同草稿</li></ul><blockquote>提示：决策人下周出差。</blockquote>"))
        << 0;
    // Unlike the rows wrapped in the div, this one names no font size, so the widget's own font
    // decides how large the text is. It is also the one with a margin, which has to be counted in
    // every size.
    QTest::newRow("code body") << QStringLiteral("<div style=\"white-space:pre-wrap;font-family:monospace;\">def step(client):<br/>"
                                                 "    return client.score * 1.5</div>")
                               << 12;
    QTest::newRow("rule") << div.arg(QStringLiteral("<p>上</p><hr/><p>下</p>")) << 0;
    // Preferred shapes whose first layouts fit unwrapped and whose later ones wrap.
    QTest::newRow("one line") << div.arg(QStringLiteral("<p>共跟进 3 家客户，其中 1 家进入商务谈判。</p>")) << 0;
    QTest::newRow("table over a paragraph")
        << div.arg(QStringLiteral("<table border=\"1\" cellpadding=\"6\"><tr><th>客户</th><th>阶段</th></tr>"
                                  "<tr><td>星河科技</td><td>方案演示</td></tr></table><p>%1</p>")
                       .arg(QStringLiteral("建议优先处理 A 级客户，").repeated(6)))
        << 0;
    QTest::newRow("table wider than the preferred width")
        << div.arg(QStringLiteral("<table border=\"1\" cellpadding=\"6\"><tr>%1</tr></table>")
                       .arg(QStringLiteral("<td>星河科技有限公司华东区域销售部</td>").repeated(5)))
        << 0;
    QTest::newRow("empty") << QString() << 0;
}

void StreamingMarkdownTest::labelSizesMatchQLabel()
{
    // The remembered sizes are the ones QLabel itself answers for the same text.
    QFETCH(QString, html);
    QFETCH(int, margin);
    QWidget parent;
    RichTextLabel ours(&parent);
    QLabel plain(&parent);
    // Only the plain label is set up by hand. RichTextLabel gets none of this here, so it has to
    // wrap and measure this way from its constructor on.
    plain.setTextFormat(Qt::RichText);
    plain.setWordWrap(true);
    plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The cast gives the braced list a single element type; the two pointers alone would differ
    // and the loop would not compile.
    for (QLabel *label : {static_cast<QLabel *>(&ours), &plain})
        label->setContentsMargins(margin, margin, margin, margin);
    // A text replaced after it was measured.
    ours.setRichText(QStringLiteral("<p>before</p>"));
    plain.setText(QStringLiteral("<p>before</p>"));
    // Measuring the first text fills whatever the label remembers, so the sizes below fail if
    // setRichText leaves old ones behind.
    QCOMPARE(ours.sizeHint(), plain.sizeHint());
    ours.setRichText(html);
    plain.setText(html);
    // The widths go from unwrapped down to nothing and return to 664, so a remembered height is
    // asked for again after others were measured in between.
    for (const int width : {2000, 678, 664, 290, 120, 30, 0, 664})
        QCOMPARE(ours.heightForWidth(width), plain.heightForWidth(width));
    QCOMPARE(ours.sizeHint(), plain.sizeHint());
    QCOMPARE(ours.minimumSizeHint(), plain.minimumSizeHint());

    // A new font changes the sizes without any change of text, so remembered ones have to be
    // dropped here too.
    QFont bigger = ours.font();
    bigger.setPixelSize(20);
    ours.setFont(bigger);
    plain.setFont(bigger);
    QCOMPARE(ours.heightForWidth(290), plain.heightForWidth(290));
    QCOMPARE(ours.sizeHint(), plain.sizeHint());
    QCOMPARE(ours.minimumSizeHint(), plain.minimumSizeHint());
}

void StreamingMarkdownTest::growingLabelAnswersAtItsWidth_data() { labelSizesMatchQLabel_data(); }

void StreamingMarkdownTest::growingLabelAnswersAtItsWidth()
{
    // While its text is typed out a label answers the height QLabel gives at
    // every width, claims the width it has, needs no minimum width unless its
    // text overflows that width, and paints what the settled label paints.
    QFETCH(QString, html);
    QFETCH(int, margin);
    QWidget parent;
    parent.resize(700, 900);
    RichTextLabel growing(&parent);
    RichTextLabel settled(&parent);
    QLabel plain(&parent);
    plain.setTextFormat(Qt::RichText);
    plain.setWordWrap(true);
    plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel *label : {static_cast<QLabel *>(&growing), static_cast<QLabel *>(&settled), &plain}) {
        label->setContentsMargins(margin, margin, margin, margin);
        // Called through QLabel, so the text reaches the two RichTextLabels without passing
        // through setRichText.
        label->setText(html);
    }
    growing.setGrowing(true);
    QVERIFY(growing.isGrowing());
    for (const int width : {2000, 678, 290, 120, 30, 0, 678})
        QCOMPARE(growing.heightForWidth(width), plain.heightForWidth(width));
    if (html.isEmpty())
        return; // left to QLabel
    for (const int width : {678, 120, 30}) {
        // The height comes from the plain label, so the growing one is given exactly the room its
        // text needs. Its size hint must then be the very size it has, which gives the layout no
        // reason to move it.
        const int height = plain.heightForWidth(width);
        growing.resize(width, height);
        settled.resize(width, height);
        QCOMPARE(growing.sizeHint(), QSize(width, height));
        // QLabel's own minimum where it matters; where the text fits, 0 (or
        // that minimum still, when the layout rounds a table a pixel wider).
        const int needed = plain.minimumSizeHint().width();
        const int minimum = growing.minimumSizeHint().width();
        if (needed > width)
            QCOMPARE(minimum, needed);
        else
            QVERIFY2(minimum == 0 || minimum == needed, qPrintable(QString::number(minimum)));
        // The settled label has the same size and text, so any difference in pixels comes from the
        // growing mode alone.
        QCOMPARE(growing.grab().toImage(), settled.grab().toImage());
    }
    // Leaving the growing mode must bring back the ordinary hints, not those tied to the last
    // width of 30.
    growing.setGrowing(false);
    QCOMPARE(growing.sizeHint(), plain.sizeHint());
    QCOMPARE(growing.minimumSizeHint(), plain.minimumSizeHint());
}

void StreamingMarkdownTest::growingLabelAsksAgainWhenNarrowed()
{
    // Narrowed below its text's minimum while growing, a label says so to its
    // layout: the text is scrolled to, not clipped, before it grows again.
    corvana::test::TestEnv env;
    // The hyphens join 8 words into a text with a large minimum width; half of that width cannot
    // hold it.
    const QString html = QStringLiteral("<p>%1</p>").arg(QStringLiteral("unbreakable-word-").repeated(8));
    QLabel plain;
    plain.setTextFormat(Qt::RichText);
    plain.setWordWrap(true);
    plain.setText(html);
    const int needed = plain.minimumSizeHint().width();

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Without margins the layout's minimum width is the label's own, so the two can be compared
    // directly.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new RichTextLabel(&window);
    label->setRichText(html);
    label->setGrowing(true);
    layout->addWidget(label);
    window.resize(needed + 200, 300);
    window.show();
    QCoreApplication::processEvents();
    // The window is 200 pixels wider than the text needs, so the label fits and claims no minimum.
    QCOMPARE(layout->minimumSize().width(), 0);

    layout->setSizeConstraint(QLayout::SetNoConstraint); // the window may be narrower than its layout
    window.resize(needed / 2, 300);
    // The label has to tell the layout by itself that its minimum has changed, and the layout
    // learns of it through a posted event, hence the wait.
    QVERIFY(corvana::test::waitUntil([&] { return layout->minimumSize().width() == needed; }, 2s));
}

void StreamingMarkdownTest::growingWideBlockScrolls_data()
{
    QTest::addColumn<QString>("text");
    const QString word = QStringLiteral("ORDX2026").repeated(20); // no place to break
    QTest::newRow("long word") << QStringLiteral("开头一段。\n\n订单号 %1 已登记，请核对。\n").arg(word);
    QTest::newRow("wide table") << QStringLiteral("开头一段。\n\n| 客户 | 单号 |\n|:--|:--|\n| 星河科技 | %1 |\n| 远山制造 | 待定 |\n")
                                       .arg(word);
}

void StreamingMarkdownTest::growingWideBlockScrolls()
{
    // A block wider than the view while it is typed out widens the view as the
    // settled block does, so the scroll area scrolls to the rest. Its minimum
    // used to flip between the exact one and none as the area widened and
    // narrowed it, until the stack ran out.
    corvana::test::TestEnv env;
    QFETCH(QString, text);
    ScrollHost full(300);
    full.view->setContent(text, false);
    full.settle();
    // Guards the setup: if the block fitted into 300 pixels, the comparisons below would pass
    // without testing anything.
    QVERIFY(full.area.horizontalScrollBar()->maximum() > 0);

    ScrollHost revealed(300);
    revealed.view->setContent(text, true);
    // Stops 4 characters before the end. The long word is complete by then in both rows, so the
    // block has its final width while it still counts as growing.
    while (revealed.view->shownCount() < revealed.view->totalCount() - 4)
        revealed.view->revealTick();
    revealed.settle();
    revealed.settle();
    // The cast is unchecked because the last block of both rows, a paragraph and a table, is a
    // label. A row that ends in a code block would need another way to its body.
    auto *last = static_cast<RichTextLabel *>(revealed.view->blockWidget(revealed.view->blockCount() - 1));
    QVERIFY(last->isGrowing());
    QCOMPARE(revealed.view->width(), full.view->width());
    QCOMPARE(revealed.area.horizontalScrollBar()->maximum(), full.area.horizontalScrollBar()->maximum());
}

void StreamingMarkdownTest::growingCodeBlockShowsTheSelection()
{
    // A collapsed code panel keeps its text while the code grows behind it, so
    // a selection dragged over it stays: it shows while the panel grows too.
    corvana::test::TestEnv env;
    QString code;
    for (int i = 0; i < 10; ++i)
        code += QStringLiteral("step_%1(client)\n").arg(i);
    const QString text = QStringLiteral("```\n") + code + QStringLiteral("```\n");
    ScrollHost host(420);
    host.view->setContent(text, true);
    while (host.view->shownCount() < text.indexOf(QStringLiteral("step_8")))
        host.view->revealTick();
    host.settle();
    auto *panel = qobject_cast<MarkdownCodeBlock *>(host.view->blockWidget(0));
    QVERIFY(panel);
    auto *body = panel->findChild<RichTextLabel *>(QStringLiteral("codeBody"));
    QVERIFY(body->isGrowing());
    // Starts just inside the margins and a few pixels down, so the press hits the first line of
    // code and the drag stays on it.
    const QPoint start = body->contentsRect().topLeft() + QPoint(1, 8);
    QTest::mousePress(body, Qt::LeftButton, {}, start);
    QTest::mouseMove(body, start + QPoint(80, 0));
    QTest::mouseRelease(body, Qt::LeftButton, {}, start + QPoint(80, 0));
    QVERIFY(!body->selectedText().isEmpty());

    // One more tick makes the code grow after the selection was made. A panel that set its text
    // again here would lose the selection.
    host.view->revealTick();
    host.settle();
    QVERIFY(body->isGrowing());
    const QImage growing = body->grab().toImage();
    while (host.view->isRevealing())
        host.view->revealTick();
    host.settle();
    QVERIFY(!body->isGrowing());
    QVERIFY(!body->selectedText().isEmpty());
    // The grab taken while growing must equal the settled one, selection included. That also needs
    // the visible text to stay the same while the last lines arrive behind the collapse.
    QCOMPARE(growing, body->grab().toImage());
}

void StreamingMarkdownTest::columnHeightsFollowTheGrowingBlock()
{
    // The column remembers its height for a few widths at once (a frame asks
    // for several); a block that grows answers anew at every one of them.
    corvana::test::TestEnv env;
    // The grown text begins with this one, so the last paragraph is extended while the paragraph
    // and table before it stay as they are.
    const QString start = QStringLiteral("第一段。\n\n| 客户 | 金额 |\n|---|--:|\n| 星河科技 | 120 |\n\n最后一段");
    const QString grown = start + QStringLiteral("还在变长，").repeated(30);
    ScrollHost fresh(420);
    fresh.view->setContent(grown, false);
    fresh.settle();

    ScrollHost revealed(420);
    revealed.view->setContent(start, false);
    revealed.settle();
    // Asking for all three widths on the short text fills the remembered heights that must be gone
    // once the text has grown.
    const QList<int> widths{420, 300, 160};
    for (const int width : widths)
        (void)revealed.view->heightForWidth(width);
    revealed.view->setContent(grown, false);
    revealed.view->flush(); // asked before the scroll area lays the column out again
    for (const int width : widths) {
        QCOMPARE(revealed.view->heightForWidth(width), fresh.view->heightForWidth(width));
        QCOMPARE(revealed.view->layout()->minimumHeightForWidth(width), fresh.view->layout()->minimumHeightForWidth(width));
    }
    // Guards against answering one height for every width: the long last paragraph wraps into more
    // lines at 300 than at 420.
    QVERIFY(revealed.view->heightForWidth(300) > revealed.view->heightForWidth(420));
}

namespace {
// Counts paint events and passes them on. The base class has to paint for real, because the layout
// done during that paint is what could ask for the second one.
struct PaintCountingLabel : RichTextLabel
{
    using RichTextLabel::RichTextLabel;
    int paints = 0;
    void paintEvent(QPaintEvent *event) override { ++paints; RichTextLabel::paintEvent(event); }
};
} // namespace

void StreamingMarkdownTest::newTextIsPaintedOnce()
{
    // QLabel lays a new text out while it paints it, and that layout asks for
    // another paint of the same picture: a growing block painted twice a frame.
    corvana::test::TestEnv env;
    QWidget window;
    window.resize(420, 200);
    auto *label = new PaintCountingLabel(&window);
    // A fixed geometry without a layout keeps the label's size the same for every text, so no
    // resize adds a paint of its own.
    label->setGeometry(0, 0, 420, 120);
    label->setRichText(QStringLiteral("<p>第一版</p>"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    label->paints = 0;
    label->setRichText(QStringLiteral("<p>第二版，<b>更长</b>一些</p>"));
    // A second paint would be requested during the first and arrive a turn later, so one round of
    // events could miss it.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(label->paints, 1);

    // A change after the paint is still painted.
    label->setRichText(QStringLiteral("<p>第三版</p>"));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The counter was not reset, so this is the one paint from before plus exactly one for the new
    // text.
    QCOMPARE(label->paints, 2);
}

void StreamingMarkdownTest::revealEndsLikeFullRender_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("answer") << sampleAnswer();
    QTest::newRow("paragraphs") << QStringLiteral("好的。\n\n第二段。\n\n第三段，**加粗**。\n\n# 标题");
    QTest::newRow("code at the end") << QStringLiteral("看这里：\n\n```python\nx = 1\ny = 2\n```");
    // The second item is longer than one line at a width of 420, so the list changes height while
    // it is still being typed.
    QTest::newRow("growing list") << QStringLiteral("- 第一项\n- 第二项很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长\n- 第三项");
}

void StreamingMarkdownTest::revealEndsLikeFullRender()
{
    // Blocks kept and updated frame by frame end where a fresh render of the whole
    // text puts them, each exactly as tall as its text at the view's width.
    QFETCH(QString, text);
    corvana::test::TestEnv env;
    ScrollHost full(420);
    full.view->setContent(text, false);
    full.settle();

    ScrollHost revealed(420);
    revealed.view->setContent(text, true);
    // Only the block the cursor types into is growing, and every block,
    // that one too, is as tall as its text at the view's width.
    const auto check = [&] {
        for (int i = 0; i < revealed.view->blockCount(); ++i) {
            QWidget *w = revealed.view->blockWidget(i);
            // A text block is itself the label; for a code panel the label is the child named
            // codeBody. A row that brings in another kind of block needs its own branch here.
            auto *label = dynamic_cast<RichTextLabel *>(w);
            if (!label)
                label = w->findChild<RichTextLabel *>(QStringLiteral("codeBody"));
            const bool last = i + 1 == revealed.view->blockCount();
            QCOMPARE(label->isGrowing(), last && revealed.view->isCursorShown());
            // Checked on every frame, not just at the end: a height that lags behind the text
            // would make the blocks below jump when it catches up.
            QCOMPARE(w->height(), w->heightForWidth(revealed.view->width()));
        }
    };
    while (revealed.view->isRevealing()) {
        // Three ticks share a frame, so up to two of them can come after the last character. They
        // must change nothing.
        for (int i = 0; i < 3; ++i)
            revealed.view->revealTick();
        revealed.settle();
        check();
    }
    revealed.settle();
    check();
    QCOMPARE(revealed.view->renderedSource(), text);
    // Class, position, height and text of each block have to match the fresh render, so state left
    // over from an earlier frame shows up as a difference.
    QCOMPARE(revealed.blocks(), full.blocks());
    QCOMPARE(revealed.view->height(), full.view->height());

    // Also in an area taller than the answer: the space left stays below the
    // blocks, no block (no code panel) is stretched into it.
    for (const int areaHeight : {60, 2000}) {
        full.area.resize(420, areaHeight);
        full.settle();
        int stacked = 0;
        for (int i = 0; i < full.view->blockCount(); ++i) {
            QWidget *w = full.view->blockWidget(i);
            // The first block starts at 0 and each later one follows at the previous height plus
            // the layout's spacing. If the layout handed spare room to a block, as it could at
            // 2000, its height or the next position would be off.
            QCOMPARE(w->y(), stacked);
            QCOMPARE(w->height(), w->heightForWidth(full.view->width()));
            stacked += w->height() + full.view->layout()->spacing();
        }
    }
}

#include "moc_streaming_markdown_test.cpp"
