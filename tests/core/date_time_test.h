/*
 * Declares Qt Test slots where a _data slot feeds rows to its namesake.
 */
#pragma once

#include <QObject>

class DateTimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void writers();
    void localIsoText_data();
    void localIsoText();
    void localFieldsRead_data();
    void localFieldsRead();
};
