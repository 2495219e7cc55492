/*
 * Declares the Qt Test slots for the tokenizer; each _data slot fills the table that its
 * same-named slot reads.
 */
#pragma once

#include <QObject>

class WordPieceTokenizerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encode_data();
    void encode();
    void basicSplit_data();
    void basicSplit();
    void wordLengthLimit();
    void maxLengthCapsTheIds();
    void defaultsWithoutTruncationOrUnk();
    void punctuation_data();
    void punctuation();
    void malformedFileFails_data();
    void malformedFileFails();
};
