#include "tests/agent/llm/llm_module_test.h"

#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/llm_module.h"
#include "app/core/logger.h"
#include "app/shell_api/shell_registry.h"

#include <QTest>

using namespace corvana;

void LlmModuleTest::cleanup()
{
    setLlmDiagSink({});
    ShellRegistry::instance().reset();
}

void LlmModuleTest::diagnosticsGoToTheErrorLog()
{
    setLlmDiagSink({});
    registerAgentLlmInto(ShellRegistry::instance());
    QVERIFY(hasLlmDiagSink());
    emitLlmDiag(QStringLiteral("openai_chat"), QStringLiteral("api.example.com"), QStringLiteral("m"), 500,
                QStringLiteral("key sk-1 refused"), QStringLiteral("sk-1"));
    const QString last = Logger::ringLines().last();
    QVERIFY2(last.contains(QStringLiteral("[ERROR] [LlmDiag] [LLM_DIAG] ")), qPrintable(last));
    QVERIFY(last.contains(QStringLiteral("host=api.example.com model=m status=500 body=key *** refused")));
}

#include "moc_llm_module_test.cpp"
