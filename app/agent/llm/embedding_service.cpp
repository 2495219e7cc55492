#include "app/agent/llm/embedding_service.h"

#include "app/agent/llm/bigram_embedder.h"
#include "app/agent/llm/onnx_embedding_engine.h"
#include "app/core/deployment_settings.h"
#include "app/core/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <map>

namespace corvana {

namespace {

const QString logTag = QStringLiteral("LocalFirst");

// The engines of the model files opened so far. An entry being opened carries
// the future its later callers wait on, so one file is never opened twice.
struct SharedEngine
{
    std::weak_ptr<OnnxEmbeddingEngine> engine;
    QFuture<void> opening;
};

std::map<QString, SharedEngine> &sharedEngines()
{
    static std::map<QString, SharedEngine> engines;
    static const bool hooked = [] {
        // At exit every context still held goes, before the library's runtime is torn down.
        if (auto *app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
                for (auto &[path, shared] : engines) {
                    if (auto engine = shared.engine.lock())
                        engine->dispose();
                }
            });
        }
        return true;
    }();
    (void)hooked;
    return engines;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OnnxEmbeddingException(QStringLiteral("无法读取 ") + path + QStringLiteral(": ") + file.errorString());
    return QString::fromUtf8(file.readAll());
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// The shared engine of the model file, opened now when nobody holds one.
QCoro::Task<std::shared_ptr<OnnxEmbeddingEngine>> sharedEngine(EngineFiles files)
{
    const QString key = QFileInfo(files.modelPath).absoluteFilePath();
    auto &engines = sharedEngines();
    while (engines[key].opening.isValid() && !engines[key].opening.isFinished()) {
        auto waiting = engines[key].opening;
        co_await waiting;
    }
    if (auto engine = engines[key].engine.lock())
        co_return engine;

    QPromise<void> done;
    engines[key].opening = done.future();
    done.start();
    std::shared_ptr<OnnxEmbeddingEngine> engine;
    std::exception_ptr failure;
    try {
        const QString tokenizerText = readText(files.tokenizerPath);
        auto opening = OnnxEmbeddingEngine::open(files.libraryPath, files.modelPath, tokenizerText);
        engine = co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    auto &entry = sharedEngines()[key];
    entry.engine = engine;
    entry.opening = {};
    done.finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return engine;
}

bool isComplete(const EngineFiles &files)
{
    return QFileInfo::exists(files.modelPath) && QFileInfo::exists(files.tokenizerPath)
        && QFileInfo::exists(files.libraryPath);
}

} // namespace

std::vector<EngineFiles> EmbeddingService::engineCandidates(const QString &programFolder)
{
    const QDir up(QDir(programFolder).absoluteFilePath(QStringLiteral("..")));
    const QString share = QDir::cleanPath(up.absoluteFilePath(QStringLiteral("share/corvana/onnx")));
    std::vector<EngineFiles> candidates{
        {QDir::cleanPath(up.absoluteFilePath(QStringLiteral("lib/libcv_onnx.so"))), QStringLiteral("install"),
         share + QStringLiteral("/model_quantized.onnx"), share + QStringLiteral("/tokenizer.json")},
    };
    if (workingFolderEngineAllowed()) {
        const QString dist = QStringLiteral("native/onnx/dist");
        candidates.push_back({dist + QStringLiteral("/libcv_onnx.so"), dist, dist + QStringLiteral("/model_quantized.onnx"),
                              dist + QStringLiteral("/tokenizer.json")});
    }
    return candidates;
}

bool EmbeddingService::workingFolderEngineAllowed()
{
    return deploymentSwitch("CORVANA_ONNX_WORKING_FOLDER", QStringLiteral("onnx_working_folder"));
}

QCoro::Task<std::shared_ptr<TextEmbedder>> EmbeddingService::loadEngine()
{
    return loadEngine(engineCandidates(QCoreApplication::applicationDirPath()));
}

QCoro::Task<std::shared_ptr<TextEmbedder>> EmbeddingService::loadEngine(std::vector<EngineFiles> candidates)
{
    for (const EngineFiles &files : candidates) {
        if (!isComplete(files))
            continue;
        std::shared_ptr<OnnxEmbeddingEngine> engine;
        std::exception_ptr failure;
        try {
            auto opening = sharedEngine(files);
            engine = co_await opening;
        } catch (...) {
            failure = std::current_exception();
        }
        if (engine) {
            Logger::info(QStringLiteral("EmbeddingService: ONNX bge-small-zh INT8 已加载（") + engine->version()
                             + QStringLiteral("，") + QString::number(OnnxEmbeddingEngine::dimensions)
                             + QStringLiteral(" 维，") + files.label + QStringLiteral("）"),
                         logTag);
            co_return engine;
        }
        Logger::warning(QStringLiteral("EmbeddingService: ONNX 加载失败，降级 bigram: ") + errorText(failure), logTag);
        break;
    }
    Logger::info(QStringLiteral("EmbeddingService: 使用 bigram（v1-bigram）"), logTag);
    co_return std::make_shared<BigramEmbedder>();
}

} // namespace corvana
