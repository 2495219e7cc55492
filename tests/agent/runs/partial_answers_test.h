#pragma once

#include <QObject>

namespace corvana::test {

// The answers of a run that ends without an accepted one (credit cap, stall,
// last iteration), the reply the run layer reads, and the status in a model's
// error text.
class PartialAnswersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void creditCap_data();
    void creditCap();
    void stalled_data();
    void stalled();
    void quotationFrame_data();
    void quotationFrame();
    void stepResultAsMap_data();
    void stepResultAsMap();
    void replyFromResult_data();
    void replyFromResult();
    void errorStatus_data();
    void errorStatus();
};

} // namespace corvana::test
