/*
 * Turns text into embedding vectors through a C library loaded at run time. Opening loads the
 * library, creates a model context on the engine's own one-thread pool, builds the tokenizer and
 * checks the vector width. Each embedding tokenizes on the calling thread, then posts the native
 * call to that pool and awaits its result. The context pointer is shared by these jobs, and the
 * single queue keeps opening, embedding and destruction in the order they were posted. Failures
 * travel back as values and are thrown in the awaiting coroutine.
 */
#include "app/agent/llm/onnx_embedding_engine.h"

#include "app/agent/llm/word_piece_tokenizer.h"

#include <QLibrary>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cstdint>
#include <optional>

namespace corvana {

namespace {

// The five exports of libcv_onnx, as the library declares them.
using OpenFn = void *(*)(const char *, std::int32_t);
using EmbedFn = std::int32_t (*)(void *, const std::int64_t *, const std::int64_t *, const std::int64_t *, std::int64_t,
                                 float *);
using HiddenSizeFn = std::int64_t (*)(const void *);
using LastErrorFn = const char *(*)();
using DestroyFn = void (*)(void *);

const QString queryPrefix = QStringLiteral("为这个句子生成表示以用于检索相关文章：");

// A null ctx marks failure; error is filled only then, and hidden stays 0.
struct OpenResult
{
    void *ctx = nullptr;
    qint64 hidden = 0;
    QString error;
};

struct EmbedResult
{
    std::int32_t code = -1;
    std::vector<float> values;
    QString error;
};

// The cast is unchecked, so Fn must match the export's real signature exactly. A missing symbol
// throws with the library's own error text.
template<typename Fn>
Fn resolve(QLibrary &library, const char *name)
{
    auto fn = reinterpret_cast<Fn>(library.resolve(name));
    if (!fn)
        throw OnnxEmbeddingException(library.errorString());
    return fn;
}

// The jobs below capture plain values only and are built outside coroutine
// bodies (GCC miscompiles lambdas there). The error text is read in the same
// job as the failing call: it lives in the worker thread's storage.

QFuture<OpenResult> postOpen(QThreadPool &pool, OpenFn open, HiddenSizeFn hiddenSize, LastErrorFn lastError,
                             QByteArray modelPath)
{
    return QtConcurrent::run(&pool, [=] {
        OpenResult r;
        r.ctx = open(modelPath.constData(), OnnxEmbeddingEngine::intraOpThreads);
        if (r.ctx)
            r.hidden = hiddenSize(r.ctx);
        else
            r.error = QString::fromUtf8(lastError());
        return r;
    });
}

QFuture<EmbedResult> postEmbed(QThreadPool &pool, EmbedFn embed, LastErrorFn lastError, void *ctx,
                               std::vector<qint64> ids)
{
    return QtConcurrent::run(&pool, [=, ids = std::move(ids)] {
        static_assert(sizeof(qint64) == sizeof(std::int64_t));
        const auto n = static_cast<std::int64_t>(ids.size());
        // qint64 and std::int64_t can be distinct types of equal size, so the ids are copied
        // instead of passing a pointer of the wrong type.
        const std::vector<std::int64_t> input(ids.begin(), ids.end());
        // The sequence is unpadded, so each position is attended to: three ids give mask 1,1,1 and
        // types 0,0,0.
        const std::vector<std::int64_t> mask(ids.size(), 1);
        const std::vector<std::int64_t> types(ids.size(), 0);
        EmbedResult r;
        // The native call is not told this buffer's length. The width check at opening is what
        // ties the model's output size to it.
        r.values.assign(OnnxEmbeddingEngine::dimensions, 0.0f);
        r.code = embed(ctx, input.data(), mask.data(), types.data(), n, r.values.data());
        if (r.code != 0)
            r.error = QString::fromUtf8(lastError());
        return r;
    });
}

void postDestroy(QThreadPool &pool, DestroyFn destroy, void *ctx)
{
    (void)QtConcurrent::run(&pool, [=] { destroy(ctx); });
}

} // namespace

struct OnnxEmbeddingEngine::Native
{
    // Never unloaded: the process keeps the runtime (deleting a QLibrary does not unload it).
    std::unique_ptr<QLibrary> library;
    OpenFn open = nullptr;
    EmbedFn embed = nullptr;
    HiddenSizeFn hiddenSize = nullptr;
    LastErrorFn lastError = nullptr;
    void *ctx = nullptr;
    qint64 hidden = 0;
    bool disposed = false;
    std::optional<WordPieceTokenizer> tokenizer;
    // One thread, kept for the engine's life; destroyed first, so queued jobs finish.
    QThreadPool pool;

    Native()
    {
        // With a second thread, a destroy job could run beside an embedding that still uses the
        // context.
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
    }
};

// what() carries the prefixed UTF-8 text, while m_message keeps the bare message: "x" gives
// "OnnxEmbeddingException: x" and "x".
OnnxEmbeddingException::OnnxEmbeddingException(const QString &message)
    : std::runtime_error((QStringLiteral("OnnxEmbeddingException: ") + message).toStdString())
    , m_message(message)
{
}

OnnxEmbeddingEngine::OnnxEmbeddingEngine(std::unique_ptr<Native> native)
    : m_native(std::move(native))
{
}

OnnxEmbeddingEngine::~OnnxEmbeddingEngine()
{
    dispose();
}

QCoro::Task<std::shared_ptr<OnnxEmbeddingEngine>> OnnxEmbeddingEngine::open(QString libraryPath, QString modelPath,
                                                                            QString tokenizerText)
{
    auto native = std::make_unique<Native>();
    native->library = std::make_unique<QLibrary>(libraryPath);
    if (!native->library->load())
        throw OnnxEmbeddingException(native->library->errorString());
    // These throw before any context exists, so unwinding has only the Native object to release.
    // The embed and destroy exports are looked up later, when first needed.
    native->open = resolve<OpenFn>(*native->library, "cv_onnx_open");
    native->hiddenSize = resolve<HiddenSizeFn>(*native->library, "cv_onnx_hidden_size");
    native->lastError = resolve<LastErrorFn>(*native->library, "cv_onnx_last_error");

    auto opening = postOpen(native->pool, native->open, native->hiddenSize, native->lastError, modelPath.toUtf8());
    const OpenResult opened = co_await opening;
    if (!opened.ctx)
        throw OnnxEmbeddingException(QStringLiteral("模型加载失败: ") + opened.error + QStringLiteral("（model=") + modelPath
                                     + QStringLiteral("）"));
    native->ctx = opened.ctx;
    native->hidden = opened.hidden;
    std::shared_ptr<OnnxEmbeddingEngine> engine(new OnnxEmbeddingEngine(std::move(native)));
    // A tokenizer failure or a wrong width leaves with the engine, which destroys the context.
    engine->m_native->tokenizer.emplace(WordPieceTokenizer::fromJson(tokenizerText));
    if (engine->hiddenSize() != dimensions) {
        const qint64 hidden = engine->hiddenSize();
        // Queues the context's destruction now; the destructor's later call then finds the engine
        // disposed and returns.
        engine->dispose();
        throw OnnxEmbeddingException(QStringLiteral("模型维度异常: ") + QString::number(hidden) + QStringLiteral("（预期 ")
                                     + QString::number(dimensions) + QStringLiteral("——模型与版本号不匹配？）"));
    }
    co_return engine;
}

QString OnnxEmbeddingEngine::version() const
{
    // Lowercasing changes the token ids and so the vectors, which is why it yields a different
    // version string. The vector store skips vectors saved under another version.
    const bool folds = m_native->tokenizer && m_native->tokenizer->lowercases();
    return folds ? QStringLiteral("v2-bge-small-zh-int8-lc") : QStringLiteral("v2-bge-small-zh-int8");
}

QCoro::Task<std::vector<double>> OnnxEmbeddingEngine::embedQuery(QString text)
{
    return embed(std::move(text), true);
}

QCoro::Task<std::vector<double>> OnnxEmbeddingEngine::embedPassage(QString text)
{
    return embed(std::move(text), false);
}

// The export is resolved at the first call, so a library lacking it still opens and fails here.
QCoro::Task<std::vector<double>> OnnxEmbeddingEngine::embed(QString text, bool isQuery)
{
    Native &n = *m_native;
    if (!n.embed)
        n.embed = resolve<EmbedFn>(*n.library, "cv_onnx_embed");
    // Must precede encoding so the instruction becomes part of the tokens. The same text therefore
    // encodes differently as a query than as a passage, and stored documents must go through
    // embedPassage.
    if (isQuery)
        text.prepend(queryPrefix);
    // A disposed engine passes NULL: the library answers "ctx 未初始化".
    auto running = postEmbed(n.pool, n.embed, n.lastError, n.disposed ? nullptr : n.ctx, n.tokenizer->encode(text));
    const EmbedResult r = co_await running;
    if (r.code != 0)
        throw OnnxEmbeddingException(QStringLiteral("推理失败: ") + r.error);
    co_return std::vector<double>(r.values.begin(), r.values.end());
}

qint64 OnnxEmbeddingEngine::hiddenSize() const
{
    return m_native->hidden;
}

// Does not wait: the destroy job runs after embeddings already queued, which hold their own copy
// of the pointer. Repeated calls do nothing, and an engine without a context is not marked
// disposed.
void OnnxEmbeddingEngine::dispose()
{
    Native &n = *m_native;
    if (n.disposed || !n.ctx)
        return;
    n.disposed = true;
    if (auto destroy = reinterpret_cast<DestroyFn>(n.library->resolve("cv_onnx_destroy")))
        postDestroy(n.pool, destroy, n.ctx);
    n.ctx = nullptr;
}

bool OnnxEmbeddingEngine::isDisposed() const
{
    return m_native->disposed;
}

} // namespace corvana
