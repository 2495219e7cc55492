/* The embedding runtime: token ids in, one L2-normalised mean-pooled vector out.
 * Plain C so that the application can bind the five functions by name at run time. */
#ifndef CV_ONNX_H
#define CV_ONNX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CV_ONNX_EXPORT __attribute__((visibility("default")))
#else
#define CV_ONNX_EXPORT
#endif

typedef struct cv_onnx_ctx cv_onnx_ctx;

/* NULL on failure; the reason is in cv_onnx_last_error() of the calling thread. */
CV_ONNX_EXPORT cv_onnx_ctx *cv_onnx_open(const char *model_path, int32_t intra_op_threads);
/* 0 on success, -1 on failure. The three inputs hold seq_len values each and are
 * used in place; out receives cv_onnx_hidden_size() floats. */
CV_ONNX_EXPORT int32_t cv_onnx_embed(cv_onnx_ctx *ctx, const int64_t *input_ids, const int64_t *attention_mask,
                      const int64_t *token_type_ids, int64_t seq_len, float *out);
CV_ONNX_EXPORT int64_t cv_onnx_hidden_size(const cv_onnx_ctx *ctx);
/* Never NULL; empty when nothing failed on this thread. */
CV_ONNX_EXPORT const char *cv_onnx_last_error(void);
CV_ONNX_EXPORT void cv_onnx_destroy(cv_onnx_ctx *ctx);

#ifdef __cplusplus
}
#endif

#endif
