#pragma once

#include "app/agent/llm/text_embedder.h"

#include <QString>

#include <memory>
#include <vector>

namespace corvana {

// One place the engine's three files may lie.
struct EngineFiles
{
    QString libraryPath;
    QString label;
    QString modelPath;
    QString tokenizerPath;
};

// Chooses the embedder: the on-device model when a candidate holds the
// library, the model and the tokenizer, the bigram embedder otherwise. A model
// file is opened once: every caller shares its engine, whose context goes when
// the last holder lets go (or at application exit).
class EmbeddingService
{
public:
    // Beside the program (<program folder>/../lib and ../share/corvana/onnx,
    // "install"), then "native/onnx/dist" under the working folder, the last
    // only when workingFolderEngineAllowed().
    [[nodiscard]] static std::vector<EngineFiles> engineCandidates(const QString &programFolder);
    // CORVANA_ONNX_WORKING_FOLDER / onnx_working_folder, off unless set: the
    // library there is code that whoever can write to that folder chose.
    [[nodiscard]] static bool workingFolderEngineAllowed();

    // Never fails for a missing or broken model; only a failing file test propagates.
    static QCoro::Task<std::shared_ptr<TextEmbedder>> loadEngine();
    static QCoro::Task<std::shared_ptr<TextEmbedder>> loadEngine(std::vector<EngineFiles> candidates);
};

} // namespace corvana
