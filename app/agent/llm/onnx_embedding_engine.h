#pragma once

#include "app/agent/llm/text_embedder.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

namespace corvana {

class WordPieceTokenizer;

class OnnxEmbeddingException : public std::runtime_error
{
public:
    explicit OnnxEmbeddingException(const QString &message);
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The on-device model run by libcv_onnx behind the WordPiece tokenizer. The
// engine owns one native context and one worker thread; every library call for
// that context runs there, so an inference never blocks the window and the
// library's per-thread error text is read where the call failed. The context
// is destroyed once: by dispose() or when the engine goes.
class OnnxEmbeddingEngine : public TextEmbedder
{
public:
    static constexpr int dimensions = 512;
    static constexpr int intraOpThreads = 2;

    // Loads the library by path (it stays loaded), opens the model on the
    // engine's worker and builds the tokenizer; throws OnnxEmbeddingException
    // (or the tokenizer's JsonReadError) and leaves no context behind.
    static QCoro::Task<std::shared_ptr<OnnxEmbeddingEngine>> open(QString libraryPath, QString modelPath,
                                                                  QString tokenizerText);
    ~OnnxEmbeddingEngine() override;

    // "v2-bge-small-zh-int8", with "-lc" when the tokenizer folds case: those
    // vectors differ from the ones made from the unfolded text.
    [[nodiscard]] QString version() const override;
    [[nodiscard]] int dims() const override { return dimensions; }
    QCoro::Task<std::vector<double>> embedQuery(QString text) override;
    QCoro::Task<std::vector<double>> embedPassage(QString text) override;

    // 512 doubles; throws OnnxEmbeddingException "推理失败: …" and stays usable.
    QCoro::Task<std::vector<double>> embed(QString text, bool isQuery);
    [[nodiscard]] qint64 hiddenSize() const;
    // Destroys the context once, after the inferences already queued.
    void dispose();
    [[nodiscard]] bool isDisposed() const;

    struct Native;

private:
    explicit OnnxEmbeddingEngine(std::unique_ptr<Native> native);

    std::unique_ptr<Native> m_native;
};

} // namespace corvana
