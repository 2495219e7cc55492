#pragma once

#include <QObject>

class LlmModuleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void diagnosticsGoToTheErrorLog();
};
