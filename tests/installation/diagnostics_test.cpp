/*
 * Checks the text of the diagnostics report and the feedback snapshot: what is masked, which
 * telemetry and log lines are picked, and where long text is cut. Most tests fill a
 * DiagnosticsInfo by hand and search the text built from it, while one collects it from stored
 * settings that hold known secrets. The log tests write files into a temporary folder and read
 * back the newest lines. The last test runs the export to a file with a replaced chooser, once to
 * the end and once cancelled.
 */
#include "installation_tests.h"

#include "tests/account/account_fixture.h"

#include "app/agent/llm/web/web_search_tool.h"
#include "app/agent/models/local_model_store.h"
#include "app/core/json.h"
#include "app/core/preferences_store.h"
#include "app/installation/feedback/diagnostics.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/notice_banner.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace corvana::test {

namespace {

// Pads the index to four digits, as in "L-0007", so a line's position can be read from its text
// and matched by prefix.
QStringList numberedLines(const QString &stem, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << stem + QStringLiteral("-%1").arg(i, 4, 10, QLatin1Char('0'));
    return lines;
}

void writeLogFile(const QString &folder, const QString &name, const QStringList &lines, const char *ending = "\n")
{
    QFile file(QDir(folder).filePath(name));
    // A failure here leaves this helper only; the calling test goes on and fails later on the
    // missing lines.
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString &line : lines)
        file.write(line.toUtf8() + ending);
}

// Leaves telemetry, models and log tail empty, so a test sets just the part it is about. The fixed
// export time makes the heading predictable.
DiagnosticsInfo plainInfo()
{
    DiagnosticsInfo info;
    info.exportedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3));
    info.tier = QStringLiteral("free");
    return info;
}

} // namespace

// Mail addresses keep the first letter, or none if there is just one. A mobile number is masked
// when it stands alone, not inside a longer run of 13 digits. Phones lose their separators and
// keep three leading and four trailing characters: "+86 138-1234-5678" becomes "+86****5678",
// while six remaining digits are hidden whole. Addresses shrink to scheme, host and port, without
// port 443 for https; text without an http scheme is replaced entirely.
void DiagnosticsTest::masks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mail long local") << "contacts" << "联系 zhang.san@example.com 了" << "联系 z***@example.com 了";
    QTest::newRow("mail one letter") << "contacts" << "a@corp.cn" << "*@corp.cn";
    QTest::newRow("mobile") << "contacts" << "tel 13812345678 ok" << "tel 138****5678 ok";
    QTest::newRow("longer number kept") << "contacts" << "id 9913812345678 x" << "id 9913812345678 x";
    QTest::newRow("phone empty") << "phone" << "" << "***";
    QTest::newRow("phone short") << "phone" << "12-34 56" << "***";
    QTest::newRow("phone long") << "phone" << "+86 138-1234-5678" << "+86****5678";
    QTest::newRow("mail no at") << "mail" << "nobody" << "***";
    QTest::newRow("mail at first") << "mail" << "@x.cn" << "***";
    QTest::newRow("url port and path") << "url" << "http://10.0.0.5:11434/v1/chat?k=1" << "http://10.0.0.5:11434";
    QTest::newRow("url default port") << "url" << "https://api.example.cn:443/v1" << "https://api.example.cn";
    QTest::newRow("url user info") << "url" << "https://me:pw@api.example.cn/v1" << "https://api.example.cn";
    QTest::newRow("url no scheme") << "url" << "10.0.0.5:11434" << "(非标准 http 端点，已整体脱敏)";
    QTest::newRow("url empty") << "url" << "  " << "(空)";
}

void DiagnosticsTest::masks()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    if (kind == u"contacts")
        QCOMPARE(maskContacts(input), expected);
    else if (kind == u"phone")
        QCOMPARE(maskPhone(input), expected);
    else if (kind == u"mail")
        QCOMPARE(maskEmail(input), expected);
    else
        QCOMPARE(maskBaseUrl(input), expected);
}

// The report keeps the newest 20 events in their old order, so of 1 to 35 the numbers 16 to 35
// remain. A blank queue gives nothing. Text that is not a JSON array comes back as one entry, cut
// after 2000 characters with a marker added.
void DiagnosticsTest::telemetry_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("expected");
    QStringList last20;
    QString queue = QStringLiteral("[");
    for (int i = 1; i <= 35; ++i) {
        // The last event gets no comma, as JSON does not allow one before the closing bracket.
        queue += QStringLiteral("{\"n\":%1}").arg(i) + (i < 35 ? QStringLiteral(",") : QString());
        if (i > 15)
            last20 << QStringLiteral("{\"n\":%1}").arg(i);
    }
    queue += QLatin1Char(']');
    QTest::newRow("35 events") << queue << last20;
    QTest::newRow("blank") << QStringLiteral("  ") << QStringList();
    QTest::newRow("not json") << QStringLiteral("{oops") << QStringList{QStringLiteral("{oops")};
    QTest::newRow("object") << QStringLiteral("{\"a\":1}") << QStringList{QStringLiteral("{\"a\":1}")};
    QTest::newRow("long text") << QString(2500, QLatin1Char('x'))
                               << QStringList{QString(2000, QLatin1Char('x')) + QStringLiteral("…（已截断）")};
}

void DiagnosticsTest::telemetry()
{
    QFETCH(QString, raw);
    QFETCH(QStringList, expected);
    QCOMPARE(parseTelemetryQueue(raw), expected);
    // True for the row with 35 events alone. The report counts from 1 again, so event 16 is
    // printed as item 1 and event 35 as item 20.
    if (expected.size() == 20) {
        DiagnosticsInfo info = plainInfo();
        info.telemetry = parseTelemetryQueue(raw);
        const QString text = buildDiagnosticsText(info);
        QVERIFY(text.contains(QStringLiteral("── 本地遥测（最近 20 条） ──\n1. {\"n\":16}\n")));
        QVERIFY(text.contains(QStringLiteral("\n20. {\"n\":35}\n")));
    }
}

// Plants known secrets in the session, the search key, the model settings and the log tail,
// collects the report and makes sure that none of them appears in the text.
void DiagnosticsTest::reportMasksEverySecret()
{
    AccountFixture fx;
    fx.storeSession(QStringLiteral("t-1"), QStringLiteral("我的个人空间"), QStringLiteral("free"),
                    QStringLiteral("access-token-7f3a"));
    // Drops a key cached by an earlier test, so the collector works with the one written next.
    WebSearchKey::forgetCachedKey();
    runTask(WebSearchKey::write(QStringLiteral("tvly-search-secret")));
    LocalModelConfig model;
    model.baseUrl = QStringLiteral("https://llm.example.cn:8443/v1");
    model.apiKey = QStringLiteral("sk-model-key");
    model.model = QStringLiteral("qwen-max");
    model.protocol = QStringLiteral("openai");
    runTask(local_models::save(QStringLiteral("m1"), model));
    runTask(local_models::setLocalModelListed(QStringLiteral("m1"), true));
    QVERIFY(PreferencesStore::instance().setString(QStringLiteral("local_telemetry_queue"), QStringLiteral("[{\"e\":\"x\"}]")));
    // Repeats each secret in free text, because a log can contain a key that the settings section
    // already hides.
    const QString tail = QStringLiteral("req key=sk-model-key auth=access-token-7f3a refresh=refresh-1 "
                                        "search=tvly-search-secret mail zhang.san@example.com tel 13812345678");
    const DiagnosticsInfo info = runTaskValue(collectDiagnostics(LogTailSupplier([tail] { return tail; })));
    const QString text = buildDiagnosticsText(info);
    // Tested one by one, so a failure names the value that got through.
    for (const QString &secret : {QStringLiteral("sk-model-key"), QStringLiteral("access-token-7f3a"),
                                  QStringLiteral("refresh-1"), QStringLiteral("tvly-search-secret"),
                                  QStringLiteral("zhang.san"), QStringLiteral("13812345678")})
        QVERIFY2(!text.contains(secret), qPrintable(secret));
    QVERIFY(text.contains(QStringLiteral("req key=***已脱敏*** auth=***已脱敏*** refresh=***已脱敏*** search=***已脱敏***")));
    QVERIFY(text.contains(QStringLiteral("[1] slug: m1\n    baseUrl: https://llm.example.cn:8443\n")));
    // Just the length of the key is reported: "sk-model-key" has 12 characters.
    QVERIFY(text.contains(QStringLiteral("    apiKey: 已配置(len=12)，内容不导出\n")));
    QVERIFY(text.contains(QStringLiteral("平台: linux\n")));
    QVERIFY(text.contains(QStringLiteral("1. {\"e\":\"x\"}\n")));
    QVERIFY(text.startsWith(QStringLiteral("澜序 Corvana 诊断信息\n==========================================\n导出时间: ")));
    QVERIFY(text.endsWith(QStringLiteral("本报告可安全分享给支持人员。\n")));
    // Both caches live longer than the fixture; without this, later tests would still see this key
    // and this model.
    WebSearchKey::forgetCachedKey();
    local_models::forgetCachedModels();
}

// Empty parts of the report keep their heading and show a placeholder, so a reader can tell
// "nothing there" from a missing part.
void DiagnosticsTest::reportWithoutSources()
{
    DiagnosticsInfo info = plainInfo();
    const QString text = buildDiagnosticsText(info);
    QVERIFY(text.contains(QStringLiteral("导出时间: 2026-03-05 09:07:03\n")));
    QVERIFY(text.contains(QStringLiteral("（本机未配置任何直连条目）")));
    QVERIFY(text.contains(QStringLiteral("（无遥测记录）")));
    QVERIFY(text.contains(QStringLiteral("── 日志尾部（最近 300 行） ──\n（日志功能未启用）\n")));
    QCOMPARE(diagnosticsFileName(QDateTime(QDate(2026, 3, 5), QTime(9, 7))),
             QStringLiteral("corvana-diagnostic-20260305-0907.txt"));
}

void DiagnosticsTest::modelErrorContext_data()
{
    QTest::addColumn<QList<int>>("errorAt");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("near the start") << QList<int>{10} << 0 << 60;
    QTest::newRow("last line") << QList<int>{399} << 349 << 399;
    QTest::newRow("two errors, the later") << QList<int>{100, 200} << 150 << 250;
    QTest::newRow("none") << QList<int>{} << -1 << -1;
}

void DiagnosticsTest::modelErrorContext()
{
    QFETCH(QList<int>, errorAt);
    QFETCH(int, first);
    QFETCH(int, last);
    QStringList lines = numberedLines(QStringLiteral("L"), 400);
    // Added at the end, so the line keeps its numbered prefix and can still be recognised by it.
    for (int at : errorAt)
        lines[at] += QStringLiteral(" [LLM_DIAG] status=500 key=sk-x mail bob.li@corp.cn");
    DiagnosticsInfo info = plainInfo();
    LocalModelConfig model;
    // The same key that the error lines contain, so the masking finds it among the configured
    // models.
    model.apiKey = QStringLiteral("sk-x");
    info.localModels.push_back({QStringLiteral("m"), model});
    const FeedbackSnapshot snapshot = composeFeedbackSnapshot(lines, info);
    // Cuts out what lies between the heading of the context and the title of the report that
    // follows. Trailing line breaks are removed afterwards, as they would add empty entries to the
    // split below.
    QString context = snapshot.text.section(QStringLiteral("前后各 50 行） ──\n"), 1).section(QStringLiteral("\n澜序 Corvana 诊断信息"), 0, 0);
    while (context.endsWith(QLatin1Char('\n')))
        context.chop(1);
    if (first < 0) {
        QCOMPARE(context, QStringLiteral("（最近无模型错误记录）"));
        QVERIFY(!snapshot.modelErrorLine);
        return;
    }
    const QStringList shown = context.split(QLatin1Char('\n'));
    // Both ends count, so the range 0 to 60 has 61 lines.
    QCOMPARE(shown.size(), last - first + 1);
    QVERIFY(shown.first().startsWith(QStringLiteral("L-%1").arg(first, 4, 10, QLatin1Char('0'))));
    QVERIFY(shown.last().startsWith(QStringLiteral("L-%1").arg(last, 4, 10, QLatin1Char('0'))));
    QVERIFY(snapshot.modelErrorLine);
    // The line kept on its own is masked just like the full text, and it belongs to the later of
    // two errors.
    QCOMPARE(*snapshot.modelErrorLine, QStringLiteral("L-%1 [LLM_DIAG] status=500 key=***已脱敏*** mail b***@corp.cn")
                                           .arg(errorAt.last(), 4, 10, QLatin1Char('0')));
    // The last line has no line break after it, hence the one added.
    QCOMPARE(snapshot.lineCount, int(snapshot.text.count(QLatin1Char('\n')) + 1));
}

void DiagnosticsTest::snapshotIsCutAtItsCap()
{
    DiagnosticsInfo info = plainInfo();
    // 70000 characters are more than the cap allows, so the cut must happen whatever the other
    // parts contribute.
    info.logTail = QString(70000, QLatin1Char('y'));
    const FeedbackSnapshot snapshot = composeFeedbackSnapshot({}, info);
    // Exactly the cap with the closing marker included, so the marker takes its room from the text
    // and is not added on top.
    QCOMPARE(snapshot.text.size(), kSnapshotCharacterCap);
    QVERIFY(snapshot.text.endsWith(QStringLiteral("\n…（快照超 60KB 已截断）")));
    DiagnosticsInfo small = plainInfo();
    QVERIFY(composeFeedbackSnapshot({}, small).text.size() < kSnapshotCharacterCap);
}

void DiagnosticsTest::logFilesOfThreeDays_data()
{
    QTest::addColumn<int>("perFile");
    QTest::addColumn<QString>("firstExpected");
    QTest::addColumn<QString>("lastExpected");
    QTest::newRow("long files") << 1000 << QStringLiteral("d3-0700") << QStringLiteral("d3-0999");
    QTest::newRow("short files") << 100 << QStringLiteral("d1-0000") << QStringLiteral("d3-0099");
}

void DiagnosticsTest::logFilesOfThreeDays()
{
    QFETCH(int, perFile);
    QFETCH(QString, firstExpected);
    QFETCH(QString, lastExpected);
    QTemporaryDir dir;
    writeLogFile(dir.path(), QStringLiteral("corvana-2026-03-01.log"), numberedLines(QStringLiteral("d1"), perFile));
    // Windows line endings in one file, so the check for a carriage return at the end has
    // something to find when this day is among the lines read.
    writeLogFile(dir.path(), QStringLiteral("corvana-2026-03-02.log"), numberedLines(QStringLiteral("d2"), perFile), "\r\n");
    writeLogFile(dir.path(), QStringLiteral("corvana-2026-03-03.log"), numberedLines(QStringLiteral("d3"), perFile));
    // An older day and a file with a foreign name; neither may contribute lines.
    writeLogFile(dir.path(), QStringLiteral("corvana-2026-02-27.log"), numberedLines(QStringLiteral("old"), perFile));
    writeLogFile(dir.path(), QStringLiteral("notes.txt"), numberedLines(QStringLiteral("x"), 5));
    const QStringList lines = readRecentLogLinesIn(dir.path(), 300);
    QCOMPARE(lines.size(), 300);
    QCOMPARE(lines.first(), firstExpected);
    QCOMPARE(lines.last(), lastExpected);
    QVERIFY(!lines.join(QLatin1Char('|')).contains(QStringLiteral("old")));
    QVERIFY(!lines.join(QLatin1Char('|')).contains(QLatin1Char('\r')));
}

void DiagnosticsTest::rotatedCopiesAndBadFiles()
{
    QTemporaryDir dir;
    writeLogFile(dir.path(), QStringLiteral("corvana-2026-03-03.log"), {QStringLiteral("current")});
    writeLogFile(dir.path(), QStringLiteral("corvana-2026-03-03.log.1"), {QStringLiteral("rotated")});
    writeLogFile(dir.path(), QStringLiteral("corvana-2026-03-02.log"), {QStringLiteral("yesterday")});
    // The rotated copy holds older lines than the current file of the same day, so it comes
    // between the day before and the current file.
    QCOMPARE(readRecentLogLinesIn(dir.path(), 10),
             (QStringList{QStringLiteral("yesterday"), QStringLiteral("rotated"), QStringLiteral("current")}));
    QFile bad(QDir(dir.path()).filePath(QStringLiteral("corvana-2026-03-04.log")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The bytes ff fe are not valid UTF-8. One such file makes the whole result empty, including
    // the good files and the readable first line of this one.
    bad.write("ok\n\xff\xfe broken\n");
    bad.close();
    QCOMPARE(readRecentLogLinesIn(dir.path(), 10), QStringList());
    QCOMPARE(readRecentLogLinesIn(QDir(dir.path()).filePath(QStringLiteral("missing")), 10), QStringList());
}

// Runs the export twice, first with a chosen path and then cancelled, with the chooser replaced so
// that no real dialog opens.
void DiagnosticsTest::exportWritesTheReport()
{
    AccountFixture fx;
    QWidget window;
    window.resize(600, 400);
    window.show();
    const QString target = QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).filePath(QStringLiteral("out.txt"));
    QString suggested;
    setSaveFileChooser([&](QWidget *, const FilePickerRequest &, const QString &start) {
        suggested = start;
        return target;
    });
    runTask(exportDiagnosticsFile(&window));
    QVERIFY(suggested.startsWith(QStringLiteral("corvana-diagnostic-")));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).startsWith(QStringLiteral("澜序 Corvana 诊断信息")));
    QStringList shown;
    for (NoticeBanner *banner : window.findChildren<NoticeBanner *>())
        shown << banner->message() + QLatin1Char('|') + banner->title();
    // Comparing the whole list also proves that exactly one banner was shown.
    QCOMPARE(shown, QStringList{QStringLiteral("已导出：") + target + QStringLiteral("|诊断文件已导出")});
    // Cancelled: nothing written, nothing said.
    QFile::remove(target);
    setSaveFileChooser([](QWidget *, const FilePickerRequest &, const QString &) { return QString(); });
    runTask(exportDiagnosticsFile(&window));
    QVERIFY(!QFile::exists(target));
    setSaveFileChooser({});
}

} // namespace corvana::test
