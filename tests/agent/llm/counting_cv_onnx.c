/* Stands in for libcv_onnx in the service tests: forwards the five calls to the
 * real library and counts the contexts destroyed, which the tests read back. */
#include <dlfcn.h>
#include <stdint.h>

/* dlsym returns an untyped address, so these signatures must match the real library's functions
   exactly; the compiler cannot check them. */
typedef void *(*open_fn)(const char *, int32_t);
typedef int32_t (*embed_fn)(void *, const int64_t *, const int64_t *, const int64_t *, int64_t, float *);
typedef int64_t (*hidden_fn)(const void *);
typedef const char *(*error_fn)(void);
typedef void (*destroy_fn)(void *);

/* Opens the real library on first use and keeps the handle. RTLD_LOCAL keeps its symbols, which
   have the same names as the ones here, out of the global scope. */
static void *real(const char *name)
{
    static void *library;
    if (!library)
        library = dlopen(CORVANA_REAL_CV_ONNX, RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : 0;
}

/* Counts for the whole process and is never reset, so tests compare it with an earlier reading. */
static int destroyed;

__attribute__((visibility("default"))) void *cv_onnx_open(const char *path, int32_t threads)
{
    return ((open_fn)real("cv_onnx_open"))(path, threads);
}

__attribute__((visibility("default"))) int32_t cv_onnx_embed(void *ctx, const int64_t *ids, const int64_t *mask,
                                                            const int64_t *types, int64_t n, float *out)
{
    return ((embed_fn)real("cv_onnx_embed"))(ctx, ids, mask, types, n, out);
}

__attribute__((visibility("default"))) int64_t cv_onnx_hidden_size(const void *ctx)
{
    return ((hidden_fn)real("cv_onnx_hidden_size"))(ctx);
}

__attribute__((visibility("default"))) const char *cv_onnx_last_error(void)
{
    return ((error_fn)real("cv_onnx_last_error"))();
}

__attribute__((visibility("default"))) void cv_onnx_destroy(void *ctx)
{
    /* A null context is still forwarded but not counted, so the count covers real contexts alone. */
    if (ctx)
        __atomic_add_fetch(&destroyed, 1, __ATOMIC_SEQ_CST);
    ((destroy_fn)real("cv_onnx_destroy"))(ctx);
}

__attribute__((visibility("default"))) int counting_destroyed_contexts(void)
{
    return __atomic_load_n(&destroyed, __ATOMIC_SEQ_CST);
}
