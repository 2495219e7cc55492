/*
 * Declares a Qt Test class whose private slots run one at a time; a slot ending in _data runs
 * first and fills the rows its namesake is then called with, once per row.
 */
#pragma once

#include <QObject>

// Parsing into blocks, the tokenizer and the code panel, without the reveal.
class MarkdownBlocksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitsTopLevelBlocks_data();
    void splitsTopLevelBlocks();
    void proseHtml_data();
    void proseHtml();
    void growingParseMatchesWholeParse_data();
    void growingParseMatchesWholeParse();
    void growingParseAfterAnEdit();
    void growingParseOfMixedStarts();
    void tokenClasses_data();
    void tokenClasses();
    void unknownLanguageHasNoRules();
    void collapseRule_data();
    void collapseRule();
    void growingCodeLeavesHeaderAlone();
    void unknownLanguageFallsBackToPlainText();
    void copyTakesWholeCodeAndFirstResetWins();
};
