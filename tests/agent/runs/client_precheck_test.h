#pragma once

#include <QObject>

namespace corvana::test {

// The question asked before a run when a request needs a client it does not
// name, and the run layer answering with it.
class ClientPrecheckTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void precheck_data();
    void precheck();
    void runnerAsksFirst();
};

} // namespace corvana::test
