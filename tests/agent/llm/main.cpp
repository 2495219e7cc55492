/*
 * Passes seven test classes to the suite's main macro; each class's header is included above it,
 * so its type is complete where the macro expands.
 */
#include "tests/agent/llm/embedding_service_test.h"
#include "tests/agent/llm/llm_module_test.h"
#include "tests/agent/llm/local_vector_store_test.h"
#include "tests/agent/llm/rag_index_test.h"
#include "tests/agent/llm/rag_text_test.h"
#include "tests/agent/llm/web_tools_test.h"
#include "tests/agent/llm/word_piece_tokenizer_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(WordPieceTokenizerTest, EmbeddingServiceTest, LocalVectorStoreTest, LlmModuleTest, RagTextTest,
                  RagIndexTest, WebToolsTest)
