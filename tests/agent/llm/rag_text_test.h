/*
 * Declares the slots that Qt Test runs; each _data slot fills the rows for its namesake.
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>

#include <memory>

class RagTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void chunks_data();
    void chunks();
    void flushCarriesTheTail();
    void extensions_data();
    void extensions();
    void htmlAndDocxTexts_data();
    void htmlAndDocxTexts();
    void extractsByExtension();
    void ocrEmptyIsSilentRejectedWarns();

private:
    /* Lives from init() to cleanup(), so files never pass between tests. */
    std::unique_ptr<corvana::test::TestEnv> m_env;
};
