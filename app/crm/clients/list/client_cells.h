#pragma once

#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/record/client.h"
#include "app/ui_kit/app_palette.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// What one cell of the client table shows; the delegate paints it.
struct ClientCell
{
    enum class Kind {
        placeholder, // "—"
        text,
        name,        // initial square, bold name
        badge,       // a grade circle or a stage pill
        chips,
        counted,     // a marker and a count
    };
    Kind kind = Kind::placeholder;
    QString text{};
    QStringList chips{};
    // The role of the text, or a colour that stays whatever the palette.
    QColor AppPalette::*role = &AppPalette::textPrimary;
    std::optional<QColor> fixedColor{};
    bool round = false; // badge: a grade circle
    int maxLines = 1;
    QString tooltip{};

    [[nodiscard]] QColor color(const AppPalette &palette) const { return fixedColor ? *fixedColor : palette.*role; }
};

inline const QColor tagChipColor{139, 92, 246};

[[nodiscard]] ClientCell clientCell(const Client &client, const ClientColumn &column);
[[nodiscard]] QString industryDisplayName(const std::optional<QString> &industry);

} // namespace corvana
