#pragma once

#include <QObject>

namespace corvana::test {

// The answer guards: CRM-first, false write claims (reject or sanitise), the
// cut of unverified quotes and the wrapper of tool text that reads like
// instructions.
class AnswerGuardsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void claimPatterns_data();
    void claimPatterns();
    void writeClaims_data();
    void writeClaims();
    void writeSucceeded_data();
    void writeSucceeded();
    void crmFirst_data();
    void crmFirst();
    void crmFirstNotes();
    void fabricatedReads_data();
    void fabricatedReads();
    void finalizeMarksTheEntry();
    void splitSentences_data();
    void splitSentences();
    void injectionWrapper_data();
    void injectionWrapper();
    void supportingContext();
};

} // namespace corvana::test
