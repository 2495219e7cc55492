#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvana::host {

enum class EditorTool { selection, mosaic };

// One finished redaction stroke: points in the overlay's coordinates, each
// inside the selection, and the brush radius when it was painted.
struct MosaicStroke
{
    QList<QPointF> points;
    qreal radius = 14.0;
};

// One customer choice of the editor.
struct CustomerSuggestion
{
    std::optional<QString> id;
    QString companyName;
    std::optional<QString> contactName;
    std::optional<QDateTime> lastActiveAt;
};

// Makes a new private file named stem + milliseconds + suffix, open for
// writing; null with the reason in `error`. The host hands in the one of app/core.
using PrivateFileMaker =
    std::function<std::unique_ptr<QFile>(const QString &stem, const QString &suffix, QString *error)>;

namespace ScreenCoordinate {

// A rectangle between a bottom-left-origin global space and the top-left
// display space: x, width and height stay, y = H - maxY, with H the first
// screen's maxY (0 without a screen). The same formula goes both ways.
[[nodiscard]] QRectF toCGRect(const QRectF &rect, const std::optional<QRectF> &firstScreenFrame);

} // namespace ScreenCoordinate

} // namespace corvana::host
