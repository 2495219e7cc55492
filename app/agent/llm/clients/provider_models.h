#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace corvana {

class HttpClient;

struct ProviderModelListResult
{
    bool ok = false;
    QStringList models;
    std::optional<QString> error; // the sentence shown to the user
};

// Asks a provider for its models: the connection test of the model settings.
// Never throws and logs nothing; each wait (connection, head, body) is bounded
// by `limit`. A given client is used and left open; otherwise one is made and
// released for the call.
QCoro::Task<ProviderModelListResult> fetchProviderModels(QString protocol, QString baseUrl, QString apiKey,
                                                         HttpClient *client = nullptr,
                                                         std::chrono::milliseconds limit = std::chrono::seconds(15));

// The sorted, distinct ids of a model list answer; FormatError when it is not JSON.
[[nodiscard]] QStringList parseModelList(const QString &text);

} // namespace corvana
