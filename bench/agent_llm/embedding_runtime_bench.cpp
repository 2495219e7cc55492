// cv_onnx_embed against a bare ONNX Runtime C API loop over the same model,
// options and 128 ids, in one run. Goal: within 1.05x of the bare loop.

#include "cv_onnx.h"

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Times the same embedding input through the library and through a hand-written ONNX Runtime
// session, and compares the medians. Both sides load one model file, are given the same thread
// count and read the same three input vectors. The sessions are opened and warmed up before any
// timing, so only the per-call work is measured. Any runtime or library error ends the process at
// once.
constexpr int seqLen = 128;
constexpr int warmUp = 20;
constexpr int rounds = 1000;

// Null until main fetches the table; check reads it to print an error, so it must be set before
// the first runtime call.
const OrtApi *api = nullptr;

// The C API returns a null status on success. Anything else is printed and ends the process with
// 1, so callers need no error path.
void check(OrtStatus *status)
{
    if (status) {
        std::fprintf(stderr, "onnxruntime: %s\n", api->GetErrorMessage(status));
        std::exit(1);
    }
}

template<typename F>
double micros(F step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Places only the middle element instead of sorting fully, on a copy. Needs a non-empty list; for
// 1000 times it takes index 500, the upper of the two middle values.
double median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    // A mask of ones marks all 128 positions as real tokens, so neither side has padding. The ids
    // are fixed and stay below 21128: 0, 7919, 15838, then 23757 wraps to 2629.
    std::vector<int64_t> ids(seqLen), mask(seqLen, 1), types(seqLen, 0);
    for (int i = 0; i < seqLen; ++i)
        ids[static_cast<size_t>(i)] = (i * 7919) % 21128;

    cv_onnx_ctx *ctx = cv_onnx_open(CORVANA_BENCH_MODEL, 2);
    if (!ctx) {
        std::fprintf(stderr, "cv_onnx_open: %s\n", cv_onnx_last_error());
        return 1;
    }
    // Room for one vector of the model's width, the H=512 printed below; a wider model needs a
    // larger buffer.
    std::vector<float> out(512);

    // The same steps the library takes, without its checks and pooling.
    api = OrtGetApiBase()->GetApi(19);
    OrtEnv *env = nullptr;
    check(api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "bench", &env));
    OrtSessionOptions *options = nullptr;
    check(api->CreateSessionOptions(&options));
    // Thread count and optimization level shape the run time, so a change here without its match
    // in the library makes the ratio meaningless.
    check(api->SetIntraOpNumThreads(options, 2));
    check(api->SetSessionGraphOptimizationLevel(options, ORT_ENABLE_ALL));
    OrtSession *session = nullptr;
    check(api->CreateSession(env, CORVANA_BENCH_MODEL, options, &session));
    OrtMemoryInfo *memory = nullptr;
    check(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory));
    const char *inputNames[] = {"input_ids", "attention_mask", "token_type_ids"};
    const char *outputNames[] = {"last_hidden_state"};
    const int64_t shape[] = {1, seqLen};
    // Same order as inputNames, since each tensor is paired with its name by index. The tensors
    // wrap these vectors without copying, so the vectors must stay alive and unresized through
    // every run.
    int64_t *buffers[] = {ids.data(), mask.data(), types.data()};
    float sink = 0;
    auto bare = [&] {
        OrtValue *inputs[3] = {};
        for (int i = 0; i < 3; ++i)
            check(api->CreateTensorWithDataAsOrtValue(memory, buffers[i], seqLen * sizeof(int64_t), shape, 2,
                                                      ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &inputs[i]));
        // Left null so that the runtime allocates the output itself; it then has to be released on
        // each pass, after the data pointer into it was read.
        OrtValue *output = nullptr;
        check(api->Run(session, nullptr, inputNames, inputs, 3, outputNames, 1, &output));
        float *data = nullptr;
        check(api->GetTensorMutableData(output, reinterpret_cast<void **>(&data)));
        sink += data[0];
        api->ReleaseValue(output);
        for (OrtValue *v : inputs)
            api->ReleaseValue(v);
    };
    auto library = [&] {
        if (cv_onnx_embed(ctx, ids.data(), mask.data(), types.data(), seqLen, out.data()) != 0)
            std::exit(1);
        sink += out[0];
    };

    // Interleaved, order alternating, so both sides see the same machine load.
    for (int i = 0; i < warmUp; ++i) {
        bare();
        library();
    }
    std::vector<double> bareTimes, libraryTimes;
    for (int i = 0; i < rounds; ++i) {
        // Odd rounds run the bare loop first, even rounds the library.
        if (i % 2) {
            bareTimes.push_back(micros(bare));
            libraryTimes.push_back(micros(library));
        } else {
            libraryTimes.push_back(micros(library));
            bareTimes.push_back(micros(bare));
        }
    }
    const double bareTime = median(bareTimes);
    const double libraryTime = median(libraryTimes);
    // The model's figures are fixed text, not read from the file, so another model needs them
    // edited.
    std::printf("model: H=512, 4 MatMul layers, vocab 21128, %d ids, 2 intra-op threads\n", seqLen);
    std::printf("bare ONNX Runtime loop: %8.1f us (median of %d)\n", bareTime, rounds);
    std::printf("cv_onnx_embed:          %8.1f us (median of %d)\n", libraryTime, rounds);
    // Comparing sink here uses the summed outputs, so the reads in both loops count; a match would
    // only add a space.
    std::printf("ratio: %.3f (goal <= 1.05)%s\n", libraryTime / bareTime, sink == 12345.f ? " " : "");

    // The environment goes after the session that was created from it.
    api->ReleaseMemoryInfo(memory);
    api->ReleaseSession(session);
    api->ReleaseSessionOptions(options);
    api->ReleaseEnv(env);
    cv_onnx_destroy(ctx);
    // 2 means over the goal, which keeps it apart from the 1 of a failed call.
    return libraryTime / bareTime <= 1.05 ? 0 : 2;
}
