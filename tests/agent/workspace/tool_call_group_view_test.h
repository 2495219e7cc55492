#pragma once

#include <QObject>

// The tool-call group: its summary and rows over live calls, taps that unfold
// a row, redraws on the calls' changes, and its pictures in both palettes.
class ToolCallGroupViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void summary_data();
    void summary();
    void rows_data();
    void rows();
    void tapsUnfoldOnlyRowsWithDetails();
    void redrawsWhenACallChanges();
    void pictures();
};
