#pragma once

#include <QObject>

// What the clients convert and read without a network: messages, tools and
// answers of each protocol, the result accessors and the diagnostics line.
class LlmConversionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anthropicMessages_data();
    void anthropicMessages();
    void anthropicToolsAndChoice();
    void anthropicAnswer_data();
    void anthropicAnswer();
    void dataUrl_data();
    void dataUrl();
    void responsesInput_data();
    void responsesInput();
    void responsesAnswer_data();
    void responsesAnswer();

    void toolArgumentsAndTruthiness();
    void recordAccessors_data();
    void recordAccessors();
    void mapAccessors_data();
    void mapAccessors();
    void truncatesTo200Characters();

    void diagLine_data();
    void diagLine();
    void factoryMatchesProtocolExactly_data();
    void factoryMatchesProtocolExactly();
};
