#pragma once

#include <QObject>

// The send limit of a request: an upload standing still fails, one that
// keeps moving however long it takes does not.
class HttpSendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendLimitCountsAStalledUpload_data();
    void sendLimitCountsAStalledUpload();
};
