/*
 * Declares how the duplicate step shows its suspected duplicates: duplicateCardsOf makes a list of
 * cards from the wizard state, the model takes that list, and the delegate paints one card per
 * row.
 */
#pragma once

#include "app/crm/clients/import/import_records.h"
#include "app/crm/clients/import/import_steps.h"
#include "app/ui_kit/app_palette.h"

#include <QStyledItemDelegate>

namespace corvana {

// Declaring the type is enough for a reference parameter. A source that reads the state must
// include its full definition.
struct ImportWizardState;

// ---- the duplicate step's candidates: one model, one view, one delegate ----

struct DuplicateCardData
{
    SuspectedDuplicate entry;
    int candidates = 1;
    QString ruling;
    bool mergeSelected = false;
};

[[nodiscard]] QList<DuplicateCardData> duplicateCardsOf(const ImportWizardState &state);
[[nodiscard]] QString duplicateHeadingText(qsizetype entries);
[[nodiscard]] QString duplicateSideLine(const std::optional<QString> &phone, const std::optional<QString> &city);

class DuplicateCardModel : public ImportRowsModel<DuplicateCardData>
{
    Q_OBJECT
public:
    using ImportRowsModel::ImportRowsModel;
    // Swaps the whole list rather than patching rows. The parameter is taken by value and moved
    // on, so a caller passing a temporary pays for no copy.
    void setCards(QList<DuplicateCardData> cards) { replaceRows(std::move(cards)); }

protected:
    [[nodiscard]] QString rowText(const DuplicateCardData &card) const override;
};

class DuplicateCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int cardHeight = 168;
    // The chip of "merge", "skip" or "create" (index 0, 1, 2).
    [[nodiscard]] static QRect chipRect(const QRect &card, int chip);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace corvana
