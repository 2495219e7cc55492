/*
 * Checks three small helpers: recognising an HTML response by its header, looking up a command,
 * and splitting a byte stream into lines of limited length. The command test swaps process-wide
 * environment variables and puts PATH back at its end. The splitter test is table-driven and feeds
 * its chunks one by one.
 */
#include "helpers_test.h"

#include "app/core/command_lookup.h"
#include "app/core/http/byte_lines.h"
#include "app/core/http/html_response.h"
#include "app/core/http/http_client.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvana;

void HelpersTest::htmlResponse()
{
    HttpResponse r;
    QVERIFY(!isHtmlResponse(r));
    // Media type case and the charset parameter must not matter.
    r.headers.set("Content-Type", "TEXT/HTML; charset=UTF-8");
    QVERIFY(isHtmlResponse(r));
    // The lower-case name has to replace the earlier header, otherwise the old HTML type would
    // still be found.
    r.headers.set("content-type", "application/octet-stream");
    QVERIFY(!isHtmlResponse(r));
}

void HelpersTest::commandProbe()
{
    test::TestEnv env;
    QDir().mkpath(env.path(QStringLiteral("bin")));
    QFile tool(env.path(QStringLiteral("bin/mytool")));
    QVERIFY(tool.open(QIODevice::WriteOnly));
    tool.close();
    const QByteArray oldPath = qgetenv("PATH");
    // PATH now holds just the fixture's directory and a missing one, so tools installed on the
    // machine cannot affect the results.
    qputenv("PATH", env.path(QStringLiteral("bin")).toUtf8() + ":/nonexistent");
    QVERIFY(isCommandAvailable(QStringLiteral(" mytool ")));
    QVERIFY(!isCommandAvailable(QStringLiteral("no-such-tool-xyz")));
    QVERIFY(!isCommandAvailable(QStringLiteral("/no/such/file")));
    QVERIFY(isCommandAvailable(env.path(QStringLiteral("bin/mytool"))));

    // Under the test runner the probe never claims anything.
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("mytool"))), McpCommandLookup::unknown);
    // With the variable gone the probe really looks: blank input stays unknown, while a missing
    // path and an existing tool get definite answers.
    qunsetenv("CORVANA_TEST_MODE");
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("   "))), McpCommandLookup::unknown);
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("/no/such/file"))), McpCommandLookup::notFound);
    QCOMPARE(test::runTaskValue(probeMcpCommand(QStringLiteral("mytool"))), McpCommandLookup::found);
    qputenv("CORVANA_TEST_MODE", "true");
    qputenv("PATH", oldPath);
}

void HelpersTest::lineSplitterDropsOverlongLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("dropped");
    // A limit of 4 bytes: a line of exactly 4 is kept.
    QTest::newRow("at the limit") << QList<QByteArray>{"abcd\nx\n"} << QList<QByteArray>{"abcd", "x"} << 0;
    QTest::newRow("over in one chunk") << QList<QByteArray>{"abcde\nx\n"} << QList<QByteArray>{"x"} << 1;
    // "ab" and "cd" reach the limit of 4, "e" exceeds it, and "fgh\r" belongs to the same line.
    // The whole line counts as one drop, and "x" after the LF is kept.
    QTest::newRow("over across chunks") << QList<QByteArray>{"ab", "cd", "e", "fgh\r", "\nx\n"}
                                        << QList<QByteArray>{"x"} << 1;
    QTest::newRow("grows past it before its end") << QList<QByteArray>{"abc", "de\nx"} << QList<QByteArray>{"x"} << 1;
    // The CR of a CRLF ending is not part of "ok". The 7-byte tail has no line end, yet it is
    // dropped and counted too.
    QTest::newRow("overlong last line") << QList<QByteArray>{"ok\r\nabcdefg"} << QList<QByteArray>{"ok"} << 1;
}

void HelpersTest::lineSplitterDropsOverlongLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, dropped);
    ByteLineSplitter splitter;
    splitter.setMaxLine(4);
    QList<QByteArray> seen;
    for (const QByteArray &chunk : chunks)
        seen += splitter.feed(chunk);
    // Hands over a last line that has no line end, such as the "x" in "de\nx"; feed() alone would
    // leave it out of seen.
    splitter.finish([&seen](QByteArrayView line) {
        seen.append(line.toByteArray());
        return true;
    });
    QCOMPARE(seen, lines);
    QCOMPARE(splitter.dropped(), dropped);
}

#include "moc_helpers_test.cpp"
