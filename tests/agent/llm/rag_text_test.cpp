/*
 * Checks how text is cut into chunks and how it is read out of HTML, Word packages, plain files
 * and images. The chunking, extension and converter tests pass strings straight in, mostly from
 * data rows. The extractor tests write files under the path of a fresh TestEnv and, for images,
 * answer the recognition channel from a fake handler on the host side. A failure shows as an empty
 * optional plus a new warning in the log ring, while an expected absence must leave the warning
 * count alone.
 */
#include "tests/agent/llm/rag_text_test.h"

#include "app/agent/llm/rag/asset_text_extractor.h"
#include "app/agent/llm/rag/text_chunker.h"
#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"

#include <QFile>
#include <QTest>

#include <zip.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// Has to match the text the extractor logs; if the two drift apart, the count never rises and the
// checks for new warnings fail.
const QString extractionWarning = QStringLiteral("资产文本抽取失败（不阻断索引）");

// Counts matching lines from anywhere in the ring, so a test takes the number first and compares
// the difference instead of expecting zero.
int warningCount()
{
    return int(Logger::ringLines().filter(extractionWarning).size());
}

// QVERIFY returns without a value on failure, so a helper that uses it must be void. That return
// leaves only the helper; the calling test runs on with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A minimal Word package: the body part only, which is all the reader opens.
void writeDocx(const QString &path, const QByteArray &documentXml)
{
    int error = 0;
    // ZIP_TRUNCATE drops whatever archive already stands at the path, so the package holds just
    // the part added below.
    zip_t *zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(zip);
    // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees it,
    // so documentXml has to stay alive until zip_close().
    zip_source_t *source = zip_source_buffer(zip, documentXml.constData(), zip_uint64_t(documentXml.size()), 0);
    QVERIFY(zip_file_add(zip, "word/document.xml", source, ZIP_FL_OVERWRITE) >= 0);
    // Nothing reaches the disk before zip_close(), so its result is the check that the package was
    // really written.
    QCOMPARE(zip_close(zip), 0);
}

// Plays the host side of the recognition channel. The handler keeps its own copy of answer and
// outlives the temporary MethodChannel; a later call puts a new answer in its place, and
// ChannelLink::resetForTests() removes it.
void fakeOcr(std::function<void(const MethodReply &)> answer)
{
    MethodChannel(channel_names::visionOcr, ChannelLink::instance().host())
        .setMethodCallHandler([answer](const MethodCall &, const MethodReply &reply) { answer(reply); });
}

QString repeated(const QString &unit, int times)
{
    return unit.repeated(times);
}

} // namespace

// Runs for each data row too, so no row sees files written by another.
void RagTextTest::init()
{
    m_env = std::make_unique<TestEnv>();
}

void RagTextTest::cleanup()
{
    // Drops the handler set by fakeOcr(), which would otherwise go on answering in the next test.
    ChannelLink::resetForTests();
    m_env.reset();
}

// Rows compare lengths, so each number is the sum of its parts. In the last row 390 units are
// flushed first; 58 of them and the two line breaks form the 60-unit tail, and 60 + 300 gives 360
// once the blanks are trimmed. Those 58 blanks and the next two line breaks fill the whole
// following tail, so the last chunk shrinks to 25 and is joined with one separator: 360 + 1 + 25 =
// 386.
void RagTextTest::chunks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("indexes");
    // Lengths are in UTF-16 units, as QString::size() counts them; each character used in the rows
    // takes one.
    QTest::addColumn<QList<int>>("lengths");

    // Blank input gives no chunk at all, not one chunk with empty text.
    QTest::newRow("blank") << QStringLiteral("  \n ") << QList<int>{} << QList<int>{};
    QTest::newRow("400 is one chunk") << repeated(QStringLiteral("字"), 400) << QList<int>{0} << QList<int>{400};
    // No blank line, no sentence end: one sentence, never cut.
    QTest::newRow("401 stays whole") << repeated(QStringLiteral("字"), 401) << QList<int>{0} << QList<int>{401};
    // Two paragraphs of 300: the second starts with the first's last 60 units ("\n\n" included).
    QTest::newRow("two paragraphs") << repeated(QStringLiteral("甲"), 300) + QStringLiteral("\n \n")
                                           + repeated(QStringLiteral("乙"), 300)
                                    << QList<int>{0, 1} << QList<int>{300, 360};
    // A paragraph over 400 goes by sentences, each chunk after a flush led by the tail.
    QTest::newRow("by sentences") << repeated(QStringLiteral("甲"), 300) + QStringLiteral("。")
                                         + repeated(QStringLiteral("乙"), 300) + QStringLiteral("。")
                                  << QList<int>{0, 1} << QList<int>{301, 361};
    // The last chunk trims to 25 units (its tail was blanks) and joins the one before, keeping index 1.
    QTest::newRow("short last chunk merged")
        << repeated(QStringLiteral("甲"), 390) + QStringLiteral("\n\n") + repeated(QStringLiteral("乙"), 300)
               + QString(58, QLatin1Char(' ')) + QStringLiteral("\n\n") + repeated(QStringLiteral("丙"), 25)
        << QList<int>{0, 1} << QList<int>{390, 360 + 1 + 25};
}

void RagTextTest::chunks()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, indexes);
    QFETCH(QList<int>, lengths);
    const std::vector<TextChunk> chunks = TextChunker().chunk(text, QStringLiteral("screenshot_s1"));
    QList<int> gotIndexes;
    QList<int> gotLengths;
    for (const TextChunk &c : chunks) {
        // The base id comes back unchanged in every chunk; only the index tells chunks of one text
        // apart.
        QCOMPARE(c.baseId, QStringLiteral("screenshot_s1"));
        gotIndexes.append(c.index);
        gotLengths.append(int(c.text.size()));
    }
    QCOMPARE(gotIndexes, indexes);
    QCOMPARE(gotLengths, lengths);
}

void RagTextTest::flushCarriesTheTail()
{
    // A buffer of 60 units or fewer is repeated whole at the start of the next chunk.
    const QString text = repeated(QStringLiteral("甲"), 50) + QStringLiteral("\n\n") + repeated(QStringLiteral("乙"), 380)
                         + QStringLiteral("\n\n") + repeated(QStringLiteral("丙"), 100);
    const auto chunks = TextChunker().chunk(text, QStringLiteral("b"));
    QCOMPARE(chunks.size(), size_t(3));
    QCOMPARE(chunks[0].text, repeated(QStringLiteral("甲"), 50));
    // The carried 50 units and the paragraph break make 52, and 52 + 380 = 432. The limit of 400
    // decides when to flush; a chunk led by a tail may be longer.
    QCOMPARE(chunks[1].text.size(), 432);
    QVERIFY(chunks[1].text.startsWith(chunks[0].text + QStringLiteral("\n\n乙")));
    // This buffer is longer than 60 units, so only its end is carried: 58 characters and the two
    // line breaks, followed by the 100 new ones.
    QCOMPARE(chunks[2].text, repeated(QStringLiteral("乙"), 58) + QStringLiteral("\n\n") + repeated(QStringLiteral("丙"), 100));
    // The tail's head up to an early first space is dropped.
    const QString withSpace = repeated(QStringLiteral("y"), 340) + QStringLiteral("ab cdef") + repeated(QStringLiteral("x"), 51)
                              + QStringLiteral("\n\n") + repeated(QStringLiteral("z"), 300);
    // The last 60 units are "ab cdef" (7), 51 x and two line breaks. The space comes third, so "ab
    // " goes and the next chunk starts at a whole word.
    const auto carried = TextChunker().chunk(withSpace, QStringLiteral("b"));
    QCOMPARE(carried.size(), size_t(2));
    QVERIFY(carried[1].text.startsWith(QStringLiteral("cdef") + repeated(QStringLiteral("x"), 51) + QStringLiteral("\n\nz")));
}

void RagTextTest::extensions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::newRow("upper-case docx") << QStringLiteral("/a/报告.DOCX") << QStringLiteral("docx");
    QTest::newRow("none") << QStringLiteral("/a/README") << QString();
    QTest::newRow("trailing dot") << QStringLiteral("/a/file.") << QString();
    // The extension is what follows the last dot of the whole path, so with no dot in the file
    // name the one in the folder counts.
    QTest::newRow("dot in a folder") << QStringLiteral("/a/v1.2/notes") << QStringLiteral("2/notes");
}

void RagTextTest::extensions()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QCOMPARE(fileExtension(path), extension);
}

void RagTextTest::htmlAndDocxTexts_data()
{
    QTest::addColumn<bool>("docx");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Entities are decoded after the tags are gone; the other way round, the decoded b in angle
    // brackets would be removed as a tag.
    QTest::newRow("html blocks and entities")
        << false << QStringLiteral("<h1>标题</h1><p>A &lt;b&gt; &amp; &quot;c&quot;</p><style>.x{}</style><br>  尾  ")
        << QStringLiteral("标题\n\nA <b> & \"c\"\n\n尾");
    // The upper-case tags are removed but the text between them stays, while the lower-case script
    // goes with its content, attributes or not.
    QTest::newRow("upper-case script kept")
        << false << QStringLiteral("<SCRIPT>var a;</SCRIPT><script type=x>gone()</script>正文")
        << QStringLiteral("var a;正文");
    QTest::newRow("html empty") << false << QStringLiteral("<script>x</script><div> </div>") << QString();
    // Runs join without a separator and paragraphs with one line break. The paragraph holding just
    // a blank adds no line, and the docx reader leaves entities as written.
    QTest::newRow("docx runs and paragraphs")
        << true
        << QStringLiteral("<w:body><w:p><w:r><w:t>甲</w:t></w:r><w:r><w:t xml:space=\"preserve\"> 乙</w:t></w:r></w:p>"
                          "<w:p><w:r><w:t> </w:t></w:r></w:p><w:p><w:r><w:t>A &amp; B</w:t></w:r></w:p></w:body>")
        << QStringLiteral("甲 乙\nA &amp; B");
    QTest::newRow("docx without text") << true << QStringLiteral("<w:body><w:p></w:p></w:body>") << QString();
}

void RagTextTest::htmlAndDocxTexts()
{
    QFETCH(bool, docx);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const std::optional<QString> text = docx ? docxToText(input) : htmlToText(input);
    QCOMPARE(text.value_or(QString()), expected);
    // value_or() hides the difference between no text and an empty text, so this line requires an
    // empty optional whenever nothing is expected.
    QCOMPARE(text.has_value(), !expected.isEmpty());
}

void RagTextTest::extractsByExtension()
{
    AssetTextExtractor extractor;
    // The upper-case ending shows that the reader is chosen by the lower-cased extension.
    const QString docx = m_env->path(QStringLiteral("合同.DOCX"));
    writeDocx(docx, "<w:document><w:body><w:p><w:r><w:t>报价 &amp; 条款</w:t></w:r></w:p></w:body></w:document>");
    QCOMPARE(runTaskValue(extractor.extract(docx)), std::optional<QString>(QStringLiteral("报价 &amp; 条款")));

    const QString md = m_env->path(QStringLiteral("notes.md"));
    writeFile(md, "  # 纪要\n\n内容  \n");
    QCOMPARE(runTaskValue(extractor.extract(md)), std::optional<QString>(QStringLiteral("# 纪要\n\n内容")));

    const QString html = m_env->path(QStringLiteral("page.htm"));
    writeFile(html, "<p>网页</p>");
    QCOMPARE(runTaskValue(extractor.extract(html)), std::optional<QString>(QStringLiteral("网页")));

    // A path without an extension and a missing docx both count as nothing to read, so neither may
    // log.
    const int before = warningCount();
    QVERIFY(!runTaskValue(extractor.extract(m_env->path(QStringLiteral("README")))));
    QVERIFY(!runTaskValue(extractor.extract(m_env->path(QStringLiteral("missing.docx"))))); // silent
    QCOMPARE(warningCount(), before);

    // Failures are one warning each and no text.
    const QString bad = m_env->path(QStringLiteral("bad.txt"));
    // The bytes FF and FE never occur in UTF-8, so the text file is refused as a whole, its
    // readable start included.
    writeFile(bad, QByteArray("ok \xff\xfe"));
    QVERIFY(!runTaskValue(extractor.extract(bad)));
    const QString broken = m_env->path(QStringLiteral("broken.docx"));
    writeFile(broken, "not a zip");
    QVERIFY(!runTaskValue(extractor.extract(broken)));
    // Unlike the missing docx above, a missing text file does warn, which makes three with the bad
    // text and the broken package.
    QVERIFY(!runTaskValue(extractor.extract(m_env->path(QStringLiteral("gone.txt")))));
    QCOMPARE(warningCount(), before + 3);
}

void RagTextTest::ocrEmptyIsSilentRejectedWarns()
{
    AssetTextExtractor extractor;
    const QString image = m_env->path(QStringLiteral("shot.png"));
    // The content need not be an image: the extension selects recognition, and the fake answers
    // without looking at the bytes.
    writeFile(image, "png");
    const int before = warningCount();

    fakeOcr([](const MethodReply &reply) {
        reply.success(QVariantMap{{QStringLiteral("fullText"), QStringLiteral("识别的文字")}});
    });
    QCOMPARE(runTaskValue(extractor.extract(image)), std::optional<QString>(QStringLiteral("识别的文字")));

    // Nothing found, and a host without recognition: no text, no line.
    fakeOcr([](const MethodReply &reply) { reply.success(QVariantMap{{QStringLiteral("fullText"), QString()}}); });
    QVERIFY(!runTaskValue(extractor.extract(image)));
    // With the link reset no handler is left, which stands for a host that cannot recognise text.
    ChannelLink::resetForTests();
    QVERIFY(!runTaskValue(extractor.extract(image)));
    QCOMPARE(warningCount(), before);

    // An answer the channel rejects (a position that is not a number) warns.
    fakeOcr([](const MethodReply &reply) {
        // The fullText beside this block is well formed, yet no text comes back: one bad block
        // discards the whole answer.
        const QVariantList blocks{QVariantMap{{QStringLiteral("text"), QStringLiteral("a")}, {QStringLiteral("x"), QStringLiteral("left")}}};
        reply.success(QVariantMap{{QStringLiteral("fullText"), QStringLiteral("a")}, {QStringLiteral("texts"), blocks}});
    });
    QVERIFY(!runTaskValue(extractor.extract(image)));
    QCOMPARE(warningCount(), before + 1);
}

#include "moc_rag_text_test.cpp"
