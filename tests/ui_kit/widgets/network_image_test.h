/*
 * Declares the data-driven test of an image view's fallback URL.
 */
#pragma once

#include <QObject>

class NetworkImageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fallbackOnlyWhenPrimaryFails_data();
    void fallbackOnlyWhenPrimaryFails();
};
