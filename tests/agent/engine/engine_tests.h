/*
 * Declares the Qt Test classes for the agent engine's date phrases, working memory, intents,
 * decomposition and keyword answers. Qt Test runs the private slots as test functions, and a slot
 * ending in _data first fills the table of rows for the slot of the same name without that suffix,
 * so the two must be renamed together.
 */
#pragma once

#include <QObject>

class DatePhrasesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numerals_data();
    void numerals();
    void phrases_data();
    void phrases();
};

class WorkingMemoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stateText();
    void compression_data();
    void compression();
    void tokenEstimate();
    void resumeForm();
    void cutsKeepSurrogatePairs();
    void cutsOfStoredResults_data();
    void cutsOfStoredResults();
    void listSummaries_data();
    void listSummaries();
    void intentRules_data();
    void intentRules();
};

class IntentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classify_data();
    void classify();
    void table();
    void webSwitch_data();
    void webSwitch();
    void toolFilter();
};

class DecompositionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plans_data();
    void plans();
    void helpers();
};

class KeywordFastPathTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matchers_data();
    void matchers();
    void reportDatesFollowTheDeviceZone();
    void helpers();
    void intentAnswers_data();
    void intentAnswers();
};
