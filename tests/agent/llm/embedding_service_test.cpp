/*
 * Checks how EmbeddingService chooses an embedder and how the chosen one behaves. engineCandidates
 * lists the places to look, loadEngine takes the candidates and gives either the ONNX engine or
 * the bigram embedder, and the tests tell them apart by version, type and log lines. Two tests
 * load the counting library instead of the real one to see when native contexts are destroyed. The
 * environment, the working folder and the log are shared by the process, so init and cleanup reset
 * them around each test.
 */
#include "tests/agent/llm/embedding_service_test.h"

#include "app/agent/llm/bigram_embedder.h"
#include "app/agent/llm/embedding_service.h"
#include "app/agent/llm/onnx_embedding_engine.h"
#include "app/core/deployment_settings.h"
#include "app/core/logger.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSettings>
#include <QTest>

#include <cmath>

using namespace corvana;
using namespace corvana::test;

namespace {

QString models(const QString &relative)
{
    return QStringLiteral(CORVANA_TEST_MODELS_DIR "/") + relative;
}

const QString realLibrary = QStringLiteral(CORVANA_CV_ONNX);
const QString countingLibrary = QStringLiteral(CORVANA_COUNTING_CV_ONNX);

// One candidate made from a test model folder. The label is what the log shows for it, and passing
// countingLibrary makes its context count visible.
EngineFiles dist(const QString &folder, const QString &label, const QString &library = realLibrary)
{
    return {library, label, models(folder + QStringLiteral("/model_quantized.onnx")),
            models(folder + QStringLiteral("/tokenizer.json"))};
}

std::shared_ptr<TextEmbedder> load(std::vector<EngineFiles> candidates)
{
    return runTaskValue(EmbeddingService::loadEngine(std::move(candidates)));
}

// Resolving by the same path reaches the copy the engine has loaded, and so the same counter.
// Without the symbol it gives -1 each time, which makes a check for before + 1 fail instead of
// passing unnoticed.
int destroyedContexts()
{
    auto count = reinterpret_cast<int (*)()>(QLibrary::resolve(countingLibrary, "counting_destroyed_contexts"));
    return count ? count() : -1;
}

// Matches any part of a kept log line, so callers can pass just the stable piece of a message.
bool logged(const QString &line)
{
    return Logger::ringLines().filter(line).size() > 0;
}

// Creates a symbolic link at the second path, with its parent folders. A failed check marks the
// test as failed but returns from this helper only; the calling test goes on.
void link(const QString &target, const QString &link)
{
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(target, link));
}

// The working-folder switch, from the environment and from the config file.
void allowWorkingFolder(const QString &environment, const QString &configured)
{
    // An empty text leaves that setting absent, which is a different case from setting it to "0".
    if (!environment.isEmpty())
        qputenv("CORVANA_ONNX_WORKING_FOLDER", environment.toUtf8());
    if (!configured.isEmpty()) {
        QDir().mkpath(QFileInfo(deploymentConfigFilePath()).path());
        // QSettings writes its changes out at the latest when it is destroyed, so the block's end
        // puts the value in the file before the service reads it.
        QSettings file(deploymentConfigFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("account/onnx_working_folder"), configured);
    }
}

double norm(const std::vector<double> &v)
{
    double s = 0;
    for (double x : v)
        s += x * x;
    return std::sqrt(s);
}

} // namespace

void EmbeddingServiceTest::init()
{
    m_env = std::make_unique<TestEnv>();
    Logger::resetForTests();
    // Kept because one test moves the process into a temporary folder.
    m_oldWorkingFolder = QDir::currentPath();
}

// The working folder is left before m_env goes, since it may lie inside the environment's own
// folder.
void EmbeddingServiceTest::cleanup()
{
    qunsetenv("CORVANA_ONNX_WORKING_FOLDER");
    QDir::setCurrent(m_oldWorkingFolder);
    m_env.reset();
}

void EmbeddingServiceTest::candidatesBesideTheProgramThenTheWorkingFolder_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("workingFolder");
    QTest::newRow("no setting") << QString() << QString() << false;
    QTest::newRow("environment 1") << QStringLiteral("1") << QString() << true;
    QTest::newRow("config file true") << QString() << QStringLiteral("true") << true;
    // The environment wins in both directions: its "0" switches off what the config file allows.
    QTest::newRow("environment 0 over config true") << QStringLiteral("0") << QStringLiteral("true") << false;
}

void EmbeddingServiceTest::candidatesBesideTheProgramThenTheWorkingFolder()
{
    QFETCH(QString, environment);
    QFETCH(QString, configured);
    QFETCH(bool, workingFolder);
    allowWorkingFolder(environment, configured);

    // The install paths are siblings of the program folder: from /opt/corvana/bin the library is
    // sought in /opt/corvana/lib and the model in /opt/corvana/share.
    const auto candidates = EmbeddingService::engineCandidates(QStringLiteral("/opt/corvana/bin"));
    QCOMPARE(candidates.size(), size_t(workingFolder ? 2 : 1));
    QCOMPARE(candidates[0].libraryPath, QStringLiteral("/opt/corvana/lib/libcv_onnx.so"));
    QCOMPARE(candidates[0].label, QStringLiteral("install"));
    QCOMPARE(candidates[0].modelPath, QStringLiteral("/opt/corvana/share/corvana/onnx/model_quantized.onnx"));
    QCOMPARE(candidates[0].tokenizerPath, QStringLiteral("/opt/corvana/share/corvana/onnx/tokenizer.json"));
    if (!workingFolder)
        return;
    // These paths are relative, so they mean whatever folder is current when the files are opened.
    QCOMPARE(candidates[1].libraryPath, QStringLiteral("native/onnx/dist/libcv_onnx.so"));
    QCOMPARE(candidates[1].label, QStringLiteral("native/onnx/dist"));
    QCOMPARE(candidates[1].modelPath, QStringLiteral("native/onnx/dist/model_quantized.onnx"));
    QCOMPARE(candidates[1].tokenizerPath, QStringLiteral("native/onnx/dist/tokenizer.json"));
}

void EmbeddingServiceTest::incompleteInstallFallsThroughToDist_data()
{
    QTest::addColumn<bool>("allowed");
    // The library under the working folder was loaded as code whatever had put it there.
    QTest::newRow("working folder not allowed") << false;
    QTest::newRow("working folder allowed") << true;
}

// A candidate with a file missing is passed over without being loaded. What follows depends on the
// switch: the second candidate if the working folder is allowed, otherwise bigram.
void EmbeddingServiceTest::incompleteInstallFallsThroughToDist()
{
    QFETCH(bool, allowed);
    allowWorkingFolder(allowed ? QStringLiteral("true") : QString(), {});
    // The install place has the library and the model but no tokenizer.
    const QString root = m_env->path(QStringLiteral("app"));
    link(realLibrary, root + QStringLiteral("/lib/libcv_onnx.so"));
    link(models(QStringLiteral("dist/model_quantized.onnx")), root + QStringLiteral("/share/corvana/onnx/model_quantized.onnx"));
    const QString work = m_env->path(QStringLiteral("work"));
    const QString distFolder = work + QStringLiteral("/native/onnx/dist/");
    link(realLibrary, distFolder + QStringLiteral("libcv_onnx.so"));
    link(QFileInfo(realLibrary).path() + QStringLiteral("/libonnxruntime.so.1"), distFolder + QStringLiteral("libonnxruntime.so.1"));
    link(models(QStringLiteral("dist/model_quantized.onnx")), distFolder + QStringLiteral("model_quantized.onnx"));
    link(models(QStringLiteral("dist/tokenizer.json")), distFolder + QStringLiteral("tokenizer.json"));
    // Needed because the second candidate's paths are relative; from another folder its files
    // would not be found.
    QVERIFY(QDir::setCurrent(work));

    const auto embedder = load(EmbeddingService::engineCandidates(root + QStringLiteral("/bin")));
    if (!allowed) {
        QCOMPARE(embedder->version(), QStringLiteral("v1-bigram"));
        // No line may even mention the folder, which shows that it was not tried and then
        // rejected.
        QVERIFY(!logged(QStringLiteral("native/onnx/dist")));
        QVERIFY(logged(QStringLiteral("EmbeddingService: 使用 bigram（v1-bigram）")));
        return;
    }
    QVERIFY(dynamic_cast<OnnxEmbeddingEngine *>(embedder.get()));
    // The file's normalizer lower-cases, so the version says so.
    QCOMPARE(embedder->version(), QStringLiteral("v2-bge-small-zh-int8-lc"));
    QCOMPARE(embedder->dims(), 512);
    QVERIFY(logged(QStringLiteral("EmbeddingService: ONNX bge-small-zh INT8 已加载（v2-bge-small-zh-int8-lc，512 维，native/onnx/dist）")));
}

// Falling through is for missing files only. Here the first candidate has all its files but a
// corrupt model, and the failure leads straight to bigram although the second candidate would
// load.
void EmbeddingServiceTest::firstCompleteCandidateFailingMeansBigram()
{
    EngineFiles broken = dist(QStringLiteral("dist"), QStringLiteral("install"));
    broken.modelPath = models(QStringLiteral("corrupt.onnx"));
    const auto embedder = load({broken, dist(QStringLiteral("dist"), QStringLiteral("native/onnx/dist"))});
    QCOMPARE(embedder->version(), QStringLiteral("v1-bigram"));
    QVERIFY(logged(QStringLiteral("EmbeddingService: ONNX 加载失败，降级 bigram: OnnxEmbeddingException: 模型加载失败: ")));
    QVERIFY(logged(QStringLiteral("（model=") + broken.modelPath + QStringLiteral("）")));
    QVERIFY(logged(QStringLiteral("EmbeddingService: 使用 bigram（v1-bigram）")));
    // The good second candidate would have logged this word, so its absence proves that it was not
    // loaded.
    QVERIFY(!logged(QStringLiteral("已加载")));
}

// The model opens properly but gives 384 values where 512 are expected. By then a native context
// exists, so the refusal has to destroy it as well as fall back.
void EmbeddingServiceTest::wrongWidthIsDisposedAndFallsBack()
{
    const int before = destroyedContexts();
    const auto embedder = load({dist(QStringLiteral("dist384"), QStringLiteral("install"), countingLibrary)});
    QCOMPARE(embedder->version(), QStringLiteral("v1-bigram"));
    QVERIFY(logged(QStringLiteral("EmbeddingService: ONNX 加载失败，降级 bigram: OnnxEmbeddingException: 模型维度异常: 384（预期 512——模型与版本号不匹配？）")));
    // One more than before: the context was released, and not twice.
    QCOMPARE(destroyedContexts(), before + 1);
}

// The same text must give different vectors as a query and as a passage, so callers cannot swap
// the two calls.
void EmbeddingServiceTest::queryAndPassageDifferForTheEngine()
{
    const auto embedder = load({dist(QStringLiteral("dist"), QStringLiteral("install"))});
    const auto query = runTaskValue(embedder->embedQuery(QStringLiteral("客户张三")));
    const auto passage = runTaskValue(embedder->embedPassage(QStringLiteral("客户张三")));
    QCOMPARE(query.size(), size_t(512));
    QCOMPARE(passage.size(), size_t(512));
    QVERIFY(query != passage);
    // The library fills an array of float, so the length is held to 1e-5 here, not to the 1e-12
    // used for the bigram vectors.
    QVERIFY(std::abs(norm(passage) - 1.0) < 1e-5);
    // Folding: the capitals meet the lower-case piece.
    QCOMPARE(runTaskValue(embedder->embedPassage(QStringLiteral("CRM"))),
             runTaskValue(embedder->embedPassage(QStringLiteral("crm"))));
}

// An inference error reaches the caller as an exception and must not spoil the engine for later
// texts.
void EmbeddingServiceTest::failedInferenceLeavesTheEngineUsable()
{
    const auto embedder = load({dist(QStringLiteral("dist"), QStringLiteral("install"))});
    try {
        (void)runTaskValue(embedder->embedPassage(QStringLiteral("abc [BROKEN] abc")));
        QFAIL("the inference should fail");
    } catch (const OnnxEmbeddingException &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("推理失败: ")), qPrintable(e.message()));
        // The prefix is six characters long, counting the colon and the space, so a longer message
        // carries an actual reason.
        QVERIFY(e.message().size() > 6);
    }
    QCOMPARE(runTaskValue(embedder->embedPassage(QStringLiteral("abc"))).size(), size_t(512));
}

// Loading the same files while an engine is alive returns that engine. Its context goes with the
// last owner, or earlier through dispose, and in both cases once.
void EmbeddingServiceTest::callersShareOneContextDestroyedOnce()
{
    const int before = destroyedContexts();
    auto first = load({dist(QStringLiteral("dist"), QStringLiteral("install"), countingLibrary)});
    auto second = load({dist(QStringLiteral("dist"), QStringLiteral("install"), countingLibrary)});
    QVERIFY(dynamic_cast<OnnxEmbeddingEngine *>(first.get()));
    QCOMPARE(first.get(), second.get());
    first.reset();
    // Unchanged, because second still owns the engine; the embedding that follows proves that its
    // context is usable.
    QCOMPARE(destroyedContexts(), before);
    QCOMPARE(runTaskValue(second->embedPassage(QStringLiteral("ab"))).size(), size_t(512));
    second.reset();
    QCOMPARE(destroyedContexts(), before + 1);

    // The next caller opens the file again; disposing first leaves nothing for the engine's end.
    auto third = load({dist(QStringLiteral("dist"), QStringLiteral("install"), countingLibrary)});
    // The cast is unchecked; the same files gave an OnnxEmbeddingEngine above.
    static_cast<OnnxEmbeddingEngine *>(third.get())->dispose();
    third.reset();
    // The shared engine accounts for one and this engine for the other. A second destroy from
    // reset would have made it before + 3.
    QCOMPARE(destroyedContexts(), before + 2);
}

// The fallback embedder needs no files. It gives 128 values and, unlike the engine, treats a query
// and a passage alike.
void EmbeddingServiceTest::bigramEmbedder()
{
    BigramEmbedder bigram;
    // A single character forms no pair, so the vector stays all zeros, as for empty text. Such a
    // vector has length 0, not 1.
    QCOMPARE(runTaskValue(bigram.embedQuery(QStringLiteral("客"))), std::vector<double>(128, 0.0));
    QCOMPARE(runTaskValue(bigram.embedQuery(QString())), std::vector<double>(128, 0.0));
    const auto query = runTaskValue(bigram.embedQuery(QStringLiteral("  张三  的 客户 ")));
    QCOMPARE(query, runTaskValue(bigram.embedPassage(QStringLiteral("  张三  的 客户 "))));
    QVERIFY(std::abs(norm(query) - 1.0) < 1e-12);
    // Case and runs of white space do not matter.
    QCOMPARE(BigramEmbedder::embed(QStringLiteral("CRM  Pro")), BigramEmbedder::embed(QStringLiteral("crm pro")));
}

#include "moc_embedding_service_test.cpp"
