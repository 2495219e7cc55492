#pragma once

#include <QObject>

namespace corvana::test {

// Model error texts, run telemetry, execution traces and skill suggestions.
class RunRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void errorTexts_data();
    void errorTexts();
    void errorDetail();
    void statusCodes_data();
    void statusCodes();
    void runRecordBody();
    void traceUpload();
    void traceUploadSendsNothing_data();
    void traceUploadSendsNothing();
    void traceUploadFailureIsOneWarning_data();
    void traceUploadFailureIsOneWarning();
    void fastPathRecords();
    void skillSuggestions();
};

} // namespace corvana::test
