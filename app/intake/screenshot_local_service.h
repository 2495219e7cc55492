#pragma once

#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

struct LocalOcrResult;
class MultipartForm;
class TenantScope;

// The answer for one screenshot.
struct ScreenshotParseResult
{
    bool success = false;
    std::optional<QString> customer{};
    std::optional<QString> company{};
    QStringList needs{};
    std::optional<QString> pendingId{};
    std::optional<QString> screenshotId{};
    std::optional<QString> message{};

    // A missing "success" reads as true; throws for a "data" that is no
    // object or a need that is no text.
    [[nodiscard]] static ScreenshotParseResult fromJson(const Json &json);
    [[nodiscard]] static ScreenshotParseResult failed(const QString &message);
};

// Turns an announced screenshot into a pending item: parsed in the cloud, or
// (personal space, on-device OCR on) read on the device and sent as text, with
// only a thumbnail when originals stay local. Never falls back from the
// device to cloud recognition. Every road answers a result.
class ScreenshotLocalService
{
public:
    [[nodiscard]] static ScreenshotLocalService &instance();

    QCoro::Task<ScreenshotParseResult> process(QString imagePath, std::optional<QString> companyId,
                                               std::optional<QString> customerName);

    [[nodiscard]] static bool isLocalOcrEnabled();
    [[nodiscard]] static bool isLocalScreenshotStorageEnabled();

    [[nodiscard]] int deviceCount() const { return m_deviceCount; }
    [[nodiscard]] int cloudCount() const { return m_cloudCount; }

private:
    ScreenshotLocalService() = default;

    QCoro::Task<std::optional<LocalOcrResult>> recognizeOnDevice(QString imagePath);
    QCoro::Task<ScreenshotParseResult> submitOnDevice(QString imagePath, QString text,
                                                      std::optional<QString> companyId,
                                                      std::optional<QString> customerName, LocalOcrResult ocr,
                                                      std::optional<TenantScope> scope);
    QCoro::Task<ScreenshotParseResult> submitThumbnailOnly(QString imagePath, QString text,
                                                           std::optional<QString> companyId,
                                                           std::optional<QString> customerName,
                                                           std::optional<TenantScope> scope);
    QCoro::Task<> writeLocalItem(ScreenshotParseResult result, QString text, LocalOcrResult ocr,
                                 std::optional<TenantScope> scope);

    int m_deviceCount = 0;
    int m_cloudCount = 0;
};

} // namespace corvana
