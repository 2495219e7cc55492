/*
 * Declares the regex test slots; matches_data supplies rows for matches.
 */
#pragma once

#include <QObject>

class EcmaRegexTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matches_data();
    void matches();
    void replaceAndCache();
};
