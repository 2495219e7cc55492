/*
 * Loads an ONNX model and turns one token sequence into one unit-length vector. cv_onnx_open
 * builds the runtime objects and reads the vector length from the model; cv_onnx_embed wraps the
 * caller's arrays as tensors, runs the session, checks the output and has pool average it.
 * Failures leave their reason in a per-thread text, while the caller sees only NULL or -1. A
 * context must outlive every embed that uses it, and cv_onnx_destroy ends it.
 */
#include "cv_onnx.h"

#include <onnxruntime_c_api.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Bounds the stack array in pool, so output_hidden_size must turn away anything larger before a
   context is handed out. */
#define CV_MAX_HIDDEN 1024

struct cv_onnx_ctx
{
    /* The table is static inside the runtime; a pointer stays valid while the
     * runtime is loaded and never reads past what an older runtime provides. */
    const OrtApi *api;
    /* NULL in env, session or memory means that open has not reached that stage; release_parts
       relies on it. */
    OrtEnv *env;
    OrtSession *session;
    OrtMemoryInfo *memory;
    int64_t hidden;
    const char *input_names[3];
    const char *output_names[1];
};

/* Only open clears this text, so after a successful embed it may still hold an earlier failure:
   read it after a failed call. */
static _Thread_local char last_error[512];

static void set_error(const char *message)
{
    size_t n = strlen(message);
    if (n > sizeof last_error - 1)
        n = sizeof last_error - 1;
    memcpy(last_error, message, n);
    last_error[n] = '\0';
}

/* Records and releases a failed status; answers whether there was one. */
static int failed(const OrtApi *api, OrtStatus *status)
{
    if (!status)
        return 0;
    /* The message belongs to the status, so it is copied before the status is released. */
    set_error(api->GetErrorMessage(status));
    api->ReleaseStatus(status);
    return 1;
}

/* Takes a finished or half-built context apart in reverse order of creation. ctx->api must be set,
   since each release goes through it. */
static void release_parts(cv_onnx_ctx *ctx)
{
    if (ctx->memory)
        ctx->api->ReleaseMemoryInfo(ctx->memory);
    if (ctx->session)
        ctx->api->ReleaseSession(ctx->session);
    if (ctx->env)
        ctx->api->ReleaseEnv(ctx->env);
    free(ctx);
}

/* Reads the hidden size of output 0; 0 after recording the failure. */
static int64_t output_hidden_size(const cv_onnx_ctx *ctx)
{
    const OrtApi *api = ctx->api;
    OrtTypeInfo *type_info = NULL;
    if (failed(api, api->SessionGetOutputTypeInfo(ctx->session, 0, &type_info)))
        return 0;
    int64_t hidden = 0;
    const OrtTensorTypeAndShapeInfo *tensor = NULL;
    size_t rank = 0;
    if (api->CastTypeInfoToTensorInfo(type_info, &tensor) != NULL || !tensor
        || api->GetDimensionsCount(tensor, &rank) != NULL || rank != 3) {
        set_error("模型输出非 [batch, seq, hidden] 形状");
    } else {
        /* Only the last dimension matters here. A size the model leaves open is reported as -1, so
           a dynamic batch or sequence passes, while a dynamic hidden size fails the range check. */
        int64_t dims[3] = {0, 0, 0};
        if (!failed(api, api->GetDimensions(tensor, dims, 3))) {
            if (dims[2] >= 1 && dims[2] <= CV_MAX_HIDDEN)
                hidden = dims[2];
            else
                set_error("hidden 维度超出 shim 上限（1024）");
        }
    }
    api->ReleaseTypeInfo(type_info);
    return hidden;
}

cv_onnx_ctx *cv_onnx_open(const char *model_path, int32_t intra_op_threads)
{
    last_error[0] = '\0';
    cv_onnx_ctx *ctx = calloc(1, sizeof *ctx);
    if (!ctx) {
        set_error("calloc 失败");
        return NULL;
    }
    const OrtApiBase *base = OrtGetApiBase();
    /* GetApi answers NULL when the loaded runtime does not know the requested API version. */
    ctx->api = base ? base->GetApi(19) : NULL;
    if (!ctx->api) {
        set_error("GetApi(19) 失败：onnxruntime 过旧（需 >= 1.19）");
        free(ctx);
        return NULL;
    }
    const OrtApi *api = ctx->api;

    if (failed(api, api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "corvana", &ctx->env))) {
        release_parts(ctx);
        return NULL;
    }
    OrtSessionOptions *options = NULL;
    if (failed(api, api->CreateSessionOptions(&options))) {
        release_parts(ctx);
        return NULL;
    }
    /* Zero or a negative count means 2 threads. A refused option only costs speed, so its status
       is released and opening goes on. */
    OrtStatus *ignored = api->SetIntraOpNumThreads(options, intra_op_threads > 0 ? intra_op_threads : 2);
    if (ignored)
        api->ReleaseStatus(ignored);
    ignored = api->SetSessionGraphOptimizationLevel(options, ORT_ENABLE_ALL);
    if (ignored)
        api->ReleaseStatus(ignored);
    /* The status is kept aside so that the options are released once, whether or not the session
       was created. */
    OrtStatus *status = api->CreateSession(ctx->env, model_path, options, &ctx->session);
    api->ReleaseSessionOptions(options);
    if (failed(api, status)
        || failed(api, api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &ctx->memory))) {
        release_parts(ctx);
        return NULL;
    }
    ctx->hidden = output_hidden_size(ctx);
    if (ctx->hidden == 0) {
        release_parts(ctx);
        return NULL;
    }
    /* The order must match the buffers array in cv_onnx_embed: names and tensors are paired by
       index. */
    ctx->input_names[0] = "input_ids";
    ctx->input_names[1] = "attention_mask";
    ctx->input_names[2] = "token_type_ids";
    ctx->output_names[0] = "last_hidden_state";
    return ctx;
}

/* Pools the rows of `hidden_state` under the mask into `out` and normalises it. */
static void pool(const float *hidden_state, const int64_t *mask, int64_t seq_len, int64_t hidden, float *out)
{
    /* With mask 1, 1, 0 and rows (3, 0), (3, 8), (9, 9) the sums are (6, 8), the mean is (3, 4),
       its norm is 5 and out becomes (0.6, 0.8). A mask value only includes or skips a row; it is
       no weight. */
    double sums[CV_MAX_HIDDEN];
    memset(sums, 0, sizeof sums);
    int64_t counted = 0;
    for (int64_t j = 0; j < seq_len; ++j) {
        if (mask[j] == 0)
            continue;
        const float *row = hidden_state + j * hidden;
        for (int64_t k = 0; k < hidden; ++k)
            sums[k] += (double)row[k];
        ++counted;
    }
    /* An all-zero mask divides by 1 and leaves out all zeros; the norm check below then avoids
       dividing by zero. */
    const double divisor = counted > 0 ? (double)counted : 1.0;
    float squares = 0.0f;
    for (int64_t k = 0; k < hidden; ++k) {
        out[k] = (float)(sums[k] / divisor);
        squares += out[k] * out[k];
    }
    const float norm = sqrtf(squares);
    if (norm > 0.0f) {
        const float factor = 1.0f / norm;
        for (int64_t k = 0; k < hidden; ++k)
            out[k] *= factor;
    }
}

int32_t cv_onnx_embed(cv_onnx_ctx *ctx, const int64_t *input_ids, const int64_t *attention_mask,
                      const int64_t *token_type_ids, int64_t seq_len, float *out)
{
    if (!ctx || !ctx->session) {
        set_error("ctx 未初始化");
        return -1;
    }
    const OrtApi *api = ctx->api;
    const int64_t shape[2] = {1, seq_len};
    const size_t bytes = (size_t)seq_len * sizeof(int64_t);
    const int64_t *buffers[3] = {input_ids, attention_mask, token_type_ids};
    /* Everything released at done starts as NULL, so a jump from any stage releases just what
       exists. */
    OrtValue *inputs[3] = {NULL, NULL, NULL};
    OrtValue *output = NULL;
    OrtTensorTypeAndShapeInfo *info = NULL;
    int32_t result = -1;

    for (int i = 0; i < 3; ++i) {
        /* The runtime only reads the inputs; its signature is not const. */
        if (failed(api, api->CreateTensorWithDataAsOrtValue(ctx->memory, (void *)buffers[i], bytes, shape, 2,
                                                            ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &inputs[i])))
            goto done;
    }
    if (failed(api, api->Run(ctx->session, NULL, ctx->input_names, (const OrtValue *const *)inputs, 3,
                             ctx->output_names, 1, &output)))
        goto done;
    if (!output) {
        set_error("Run 成功但输出为 NULL（不应发生）");
        goto done;
    }
    /* Nothing is read beyond the tensor the run made: its type and size are checked. */
    size_t elements = 0;
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    if (failed(api, api->GetTensorTypeAndShape(output, &info))
        || failed(api, api->GetTensorShapeElementCount(info, &elements))
        || failed(api, api->GetTensorElementType(info, &type)))
        goto done;
    /* For 8 tokens and a hidden size of 384, pool reads 3072 floats, so fewer elements are
       refused. */
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || elements < (size_t)seq_len * (size_t)ctx->hidden) {
        set_error("模型输出不是 [1, seq, hidden] 的 float 张量");
        goto done;
    }
    void *data = NULL;
    if (failed(api, api->GetTensorMutableData(output, &data)))
        goto done;
    /* The data belongs to output, so pooling comes before the release below. Until this call out
       is untouched. */
    pool((const float *)data, attention_mask, seq_len, ctx->hidden, out);
    result = 0;

done:
    if (info)
        api->ReleaseTensorTypeAndShapeInfo(info);
    if (output)
        api->ReleaseValue(output);
    /* This frees the tensor wrappers only; the arrays stay the caller's. */
    for (int i = 0; i < 3; ++i) {
        if (inputs[i])
            api->ReleaseValue(inputs[i]);
    }
    return result;
}

int64_t cv_onnx_hidden_size(const cv_onnx_ctx *ctx)
{
    return ctx ? ctx->hidden : 0;
}

const char *cv_onnx_last_error(void)
{
    /* The next failure on this thread overwrites the buffer, so copy the text to keep it. */
    return last_error;
}

void cv_onnx_destroy(cv_onnx_ctx *ctx)
{
    if (ctx)
        release_parts(ctx);
}
