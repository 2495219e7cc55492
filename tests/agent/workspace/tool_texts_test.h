#pragma once

#include <QObject>

// The tool texts: names, progress wording, prefix rules, cut texts and durations.
class ToolTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
};
