#pragma once

#include <QObject>

namespace corvana::test {

// The chat card of a skill suggestion: its rows from the market catalogue and
// the registry, installs in place, go-enable and the web-key badge.
class SkillSuggestionCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void suggestionRows_data();
    void suggestionRows();
    void installInPlace();
    void switchedOffRows_data();
    void switchedOffRows();
    void withoutSkillsOrLocalSource();
    void failedInstallStaysInstallable();
};

} // namespace corvana::test
