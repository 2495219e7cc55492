// libcv_onnx against the generated models and the vectors numpy computed for them.

#include "cv_onnx.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The folder is a macro that has to be defined as a string literal when this file is compiled. The
// name may contain a subfolder, as dist/model_quantized.onnx does.
std::string modelPath(const char *name)
{
    return std::string(CORVANA_TEST_MODELS_DIR) + "/" + name;
}

// Lets unique_ptr release the handle through the C function. unique_ptr skips its deleter for
// null, so a failed open never reaches cv_onnx_destroy this way.
struct ContextDeleter
{
    void operator()(cv_onnx_ctx *ctx) const { cv_onnx_destroy(ctx); }
};
using Context = std::unique_ptr<cv_onnx_ctx, ContextDeleter>;

// An open that fails gives an empty Context; the reason then has to be read with
// cv_onnx_last_error on the same thread.
Context open(const char *name, int threads = 2)
{
    return Context(cv_onnx_open(modelPath(name).c_str(), threads));
}

// toInteger answers 0 for anything that is not a whole number, so a wrong entry in the JSON turns
// into id 0 instead of stopping the test.
std::vector<qint64> longs(const QJsonArray &array)
{
    std::vector<qint64> out;
    for (const auto &v : array)
        out.push_back(v.toInteger());
    return out;
}

// Embeds with an all-zero type list; answers the result code.
int embed(cv_onnx_ctx *ctx, const std::vector<int64_t> &ids, const std::vector<int64_t> &mask, std::vector<float> &out)
{
    const std::vector<int64_t> types(ids.size(), 0);
    // The buffer is sized from the context, so ctx must be open. The -7 fill marks untouched
    // output: no component of a unit-length or zero vector can be -7, so a call that reports
    // success without writing is noticed.
    out.assign(static_cast<size_t>(cv_onnx_hidden_size(ctx)), -7.0f);
    return cv_onnx_embed(ctx, ids.data(), mask.data(), types.data(), static_cast<int64_t>(ids.size()), out.data());
}

} // namespace

class EmbeddingRuntimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failedOpenAnswersNullAndAMessage_data();
    void failedOpenAnswersNullAndAMessage();
    void hiddenSizeCeiling_data();
    void hiddenSizeCeiling();
    void nullContext();
    void threadCountBelowOneOpens_data();
    void threadCountBelowOneOpens();
    void vectorMatchesNumpy_data();
    void vectorMatchesNumpy();
    void allZeroMaskGivesTheZeroVector();
    void errorTextIsPerThreadAndSurvivesASuccess();
    void longMessageIsCutAt511Bytes();
};

void EmbeddingRuntimeTest::failedOpenAnswersNullAndAMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("no_such_model.onnx");
    QTest::newRow("corrupt") << QStringLiteral("corrupt.onnx");
}

void EmbeddingRuntimeTest::failedOpenAnswersNullAndAMessage()
{
    QFETCH(QString, name);
    const Context ctx = open(name.toUtf8().constData());
    QVERIFY(!ctx);
    QVERIFY(std::strlen(cv_onnx_last_error()) > 0);
}

// A dynamic hidden dimension is refused with the same text as 1025, while a model whose output is
// not of rank 3 gets a text of its own. In a run in declared order the failed opens above have
// left a message on this thread, so the empty text expected for 1024 also requires a successful
// open to clear it.
void EmbeddingRuntimeTest::hiddenSizeCeiling_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("hidden");
    QTest::addColumn<QString>("message");
    QTest::newRow("1024 opens") << QStringLiteral("h1024.onnx") << qint64(1024) << QString();
    QTest::newRow("512 opens") << QStringLiteral("dist/model_quantized.onnx") << qint64(512) << QString();
    QTest::newRow("1025") << QStringLiteral("h1025.onnx") << qint64(0) << QStringLiteral("hidden 维度超出 shim 上限（1024）");
    QTest::newRow("dynamic") << QStringLiteral("hdynamic.onnx") << qint64(0) << QStringLiteral("hidden 维度超出 shim 上限（1024）");
    QTest::newRow("rank 2") << QStringLiteral("rank2.onnx") << qint64(0) << QStringLiteral("模型输出非 [batch, seq, hidden] 形状");
}

void EmbeddingRuntimeTest::hiddenSizeCeiling()
{
    QFETCH(QString, name);
    QFETCH(qint64, hidden);
    QFETCH(QString, message);
    const Context ctx = open(name.toUtf8().constData());
    // A refused model leaves ctx empty and the size of a null context is 0, so this one comparison
    // covers both the rows that open and the rows that do not.
    QCOMPARE(cv_onnx_hidden_size(ctx.get()), hidden);
    QCOMPARE(QString::fromUtf8(cv_onnx_last_error()), message);
}

void EmbeddingRuntimeTest::nullContext()
{
    QCOMPARE(cv_onnx_hidden_size(nullptr), int64_t(0));
    cv_onnx_destroy(nullptr);
    const int64_t one = 1;
    float out = 0;
    // The one-element inputs are valid, which leaves the null context as the sole reason for -1.
    QCOMPARE(cv_onnx_embed(nullptr, &one, &one, &one, 1, &out), -1);
    QCOMPARE(QString::fromUtf8(cv_onnx_last_error()), QStringLiteral("ctx 未初始化"));
}

void EmbeddingRuntimeTest::threadCountBelowOneOpens_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("0") << 0;
    QTest::newRow("-3") << -3;
}

// Opening is not enough here: the short embed shows that a context made with 0 or -3 threads can
// also run the model.
void EmbeddingRuntimeTest::threadCountBelowOneOpens()
{
    QFETCH(int, threads);
    const Context ctx = open("dist/model_quantized.onnx", threads);
    QVERIFY2(ctx, cv_onnx_last_error());
    std::vector<float> out;
    QCOMPARE(embed(ctx.get(), {101, 5, 102}, {1, 1, 1}, out), 0);
}

void EmbeddingRuntimeTest::vectorMatchesNumpy_data()
{
    QTest::addColumn<std::vector<qint64>>("ids");
    QTest::addColumn<std::vector<qint64>>("mask");
    QTest::addColumn<std::vector<qint64>>("types");
    QTest::addColumn<QJsonArray>("expected");
    QFile file(QString::fromUtf8(modelPath("expected.json").c_str()));
    // QVERIFY returns from this function when the file cannot be opened, so no rows are added in
    // that case.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    int n = 0;
    for (const auto &c : root.value(QStringLiteral("cases")).toArray()) {
        const QJsonObject o = c.toObject();
        QTest::addRow("case %d", n++) << longs(o.value(QStringLiteral("ids")).toArray())
                                       << longs(o.value(QStringLiteral("mask")).toArray())
                                       << longs(o.value(QStringLiteral("types")).toArray())
                                       << o.value(QStringLiteral("vector")).toArray();
    }
}

// The second case carries mask values 2 and -1, which count like 1.
void EmbeddingRuntimeTest::vectorMatchesNumpy()
{
    QFETCH(std::vector<qint64>, ids);
    QFETCH(std::vector<qint64>, mask);
    QFETCH(std::vector<qint64>, types);
    QFETCH(QJsonArray, expected);
    const Context ctx = open("dist/model_quantized.onnx");
    QVERIFY2(ctx, cv_onnx_last_error());
    std::vector<float> out(512);
    // qint64 is long long, while int64_t is plain long on some 64-bit platforms, so the pointers
    // need a cast even though the layout is the same. The assertion stops the build where the
    // sizes differ.
    static_assert(sizeof(qint64) == sizeof(int64_t));
    QCOMPARE(cv_onnx_embed(ctx.get(), reinterpret_cast<const int64_t *>(ids.data()),
                           reinterpret_cast<const int64_t *>(mask.data()), reinterpret_cast<const int64_t *>(types.data()),
                           static_cast<int64_t>(ids.size()), out.data()),
             0);
    QCOMPARE(expected.size(), 512);
    double norm = 0;
    for (int k = 0; k < 512; ++k) {
        const double want = expected.at(k).toDouble();
        if (std::abs(out[static_cast<size_t>(k)] - want) > 1e-5)
            QFAIL(qPrintable(QStringLiteral("component %1: %2 vs %3").arg(k).arg(out[static_cast<size_t>(k)]).arg(want)));
        norm += double(out[static_cast<size_t>(k)]) * out[static_cast<size_t>(k)];
    }
    // norm is the sum of squares. It needs no square root, because it is 1 exactly when the length
    // is 1; a sum of 1.00001 means a length of about 1.000005.
    QVERIFY(std::abs(norm - 1.0) < 1e-5);
}

// With no token counted there is no direction to scale to unit length. The agreed result is
// success with exact zeros, compared without a tolerance; the -7 fill in embed proves that they
// were written.
void EmbeddingRuntimeTest::allZeroMaskGivesTheZeroVector()
{
    const Context ctx = open("dist/model_quantized.onnx");
    std::vector<float> out;
    QCOMPARE(embed(ctx.get(), {101, 5, 6, 102}, {0, 0, 0, 0}, out), 0);
    QCOMPARE(out, std::vector<float>(512, 0.0f));
}

void EmbeddingRuntimeTest::errorTextIsPerThreadAndSurvivesASuccess()
{
    std::string failedThere;
    std::string otherThread = "unset";
    // The failure happens on a thread of its own, and a second thread reads the text while the
    // first is still alive. A message kept in one shared place would show up in that second
    // thread.
    std::thread failing([&] {
        QVERIFY(!open("no_such_model.onnx"));
        failedThere = cv_onnx_last_error();
        // This thread has made no failing call, so it must read an empty text. The starting value
        // "unset" shows that the read really took place.
        std::thread clean([&] { otherThread = cv_onnx_last_error(); });
        clean.join();
    });
    // Both strings are written on other threads, so they may be read here only after the join.
    failing.join();
    QVERIFY(!failedThere.empty());
    QCOMPARE(otherThread, std::string());

    // Id 900 has no row in the model: the run fails, and the context stays usable.
    const Context ctx = open("dist/model_quantized.onnx");
    QVERIFY2(ctx, cv_onnx_last_error());
    std::vector<float> out;
    QCOMPARE(embed(ctx.get(), {101, 900, 102}, {1, 1, 1}, out), -1);
    const std::string runFailure = cv_onnx_last_error();
    QVERIFY(!runFailure.empty());
    QCOMPARE(embed(ctx.get(), {101, 5, 102}, {1, 1, 1}, out), 0);
    // A successful embed does not clear the text, so callers have to judge a run by its return
    // code and read the message only after a failure.
    QCOMPARE(std::string(cv_onnx_last_error()), runFailure);
}

void EmbeddingRuntimeTest::longMessageIsCutAt511Bytes()
{
    // Each pass adds 61 bytes, a slash and 60 letters, so the path is at least 700 bytes long
    // before the suffix. A message that quotes it has to be cut, whatever the length of the models
    // folder.
    std::string path = modelPath("missing");
    while (path.size() < 700)
        path += "/" + std::string(60, 'x');
    path += ".onnx";
    QVERIFY(!cv_onnx_open(path.c_str(), 2));
    const char *message = cv_onnx_last_error();
    QCOMPARE(std::strlen(message), size_t(511));
}

// Runs without a QCoreApplication, so tests added here cannot rely on an application event loop.
// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(EmbeddingRuntimeTest)

#include "embedding_runtime_test.moc"
