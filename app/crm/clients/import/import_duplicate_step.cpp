/*
 * Lets the user choose what counts as a duplicate and decide, row by row, what happens to
 * suspected ones. duplicateCardsOf flattens the wizard state into one card per suspected pair, the
 * model holds the cards and the delegate paints them, chips included. The chips are no widgets:
 * the view catches mouse releases on the list's viewport, finds the chip through the same chipRect
 * the painter uses, and passes the ruling to the wizard. The selected looks come from the state
 * given to render(), not from the tap itself.
 */
#include "app/crm/clients/import/import_duplicate_step.h"

#include "app/crm/clients/import/import_step_parts.h"
#include "app/crm/clients/import/import_wizard.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <array>

namespace corvana {

using namespace import_steps;

// ---------------------------------------------------------------- step 3: duplicates

QList<DuplicateCardData> duplicateCardsOf(const ImportWizardState &s)
{
    // The counting needs a pass of its own, because a row's first card already has to show how
    // many candidates the row has in total.
    QHash<qint64, int> counts;
    for (const SuspectedDuplicate &d : s.suspectedDuplicates)
        ++counts[d.rowNumber];
    QList<DuplicateCardData> cards;
    cards.reserve(qsizetype(s.suspectedDuplicates.size()));
    QHash<qint64, QString> rulings;
    // insert() replaces, so if a row is listed twice the later ruling wins.
    for (const RowRuling &r : s.suspectedRulings)
        rulings.insert(r.row, r.ruling);
    for (const SuspectedDuplicate &d : s.suspectedDuplicates) {
        DuplicateCardData c;
        c.entry = d;
        c.candidates = counts.value(d.rowNumber);
        c.ruling = rulings.value(d.rowNumber, QStringLiteral("create"));
        // A ruling belongs to the row, a merge to one candidate. If row 5 has candidates A and B
        // and is merged into B, both cards carry "merge" but just B's chip lights up; A's card
        // then shows no chip selected, as skip and create do not match either.
        c.mergeSelected = c.ruling == u"merge" && s.mergeTargets.value(d.rowNumber) == d.existingId;
        cards.append(c);
    }
    return cards;
}

// Counts suspected pairs, not rows: a row with two candidates adds 2.
QString duplicateHeadingText(qsizetype entries)
{
    return QStringLiteral("疑似重复 ") + QString::number(entries)
        + QStringLiteral(" 条 —— 以下行与已有客户相似但未精确命中，请逐行选择处理方式（默认新建）");
}

QString duplicateSideLine(const std::optional<QString> &phone, const std::optional<QString> &city)
{
    // Unset and empty values both become a dash, so the line keeps its two halves: no phone and
    // the city 上海 give "— · 上海".
    auto orDash = [](const std::optional<QString> &v) {
        return v && !v->isEmpty() ? *v : QStringLiteral("—");
    };
    return orDash(phone) + QStringLiteral(" · ") + orDash(city);
}

// The delegate's paint() puts the same wording together itself, so a change here has to be made
// there as well.
QString DuplicateCardModel::rowText(const DuplicateCardData &card) const
{
    return QStringLiteral("第 ") + QString::number(card.entry.rowNumber) + QStringLiteral(" 行");
}

// Shared by painting and hit testing, so a tap lands on the chip the user sees. `card` must be the
// item's rectangle already shrunk by 4 at the top and bottom, as both callers pass it.
QRect DuplicateCardDelegate::chipRect(const QRect &card, int chip)
{
    // 24 is the margin of 12 on both sides, 16 the two gaps of 8. A card 640 wide gives chips of
    // 200 starting at 12, 220 and 428, and the last ends at 628, 12 short of the edge. Integer
    // division can leave up to 2 pixels over on the right.
    const int width = (card.width() - 24 - 16) / 3;
    return {card.left() + 12 + chip * (width + 8), card.bottom() - 52, width, 44};
}

// The height is fixed for all cards, which the view's uniform item sizes rely on.
QSize DuplicateCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), cardHeight};
}

void DuplicateCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked: the delegate works on a DuplicateCardModel set directly on the view,
    // and a proxy model in between would break it.
    const auto *model = static_cast<const DuplicateCardModel *>(index.model());
    const DuplicateCardData &c = model->rowAt(index.row());
    const SuspectedDuplicate &e = c.entry;
    const AppPalette &p = AppPalette::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Leaves 8 pixels between neighbouring cards. eventFilter shrinks the item in the same way
    // before it looks for a chip.
    const QRect card = option.rect.adjusted(0, 4, 0, -4);
    fillRoundRect(*painter, card, 10, p.surface, p.border, 1);
    // First line: row, candidates, reason chip.
    int x = card.left() + 12;
    const int y = card.top() + 8;
    const TextStyle bold = textStyle(14, 700, p.textPrimary);
    painter->setFont(bold.font);
    painter->setPen(bold.color);
    const QString rowText = QStringLiteral("第 ") + QString::number(e.rowNumber) + QStringLiteral(" 行");
    painter->drawText(QRect(x, y, 200, 22), Qt::AlignVCenter | Qt::AlignLeft, rowText);
    // The first line is laid out from left to right by measured text width, so the reason chip
    // moves up to the row number when the candidate note is absent.
    x += QFontMetrics(bold.font).horizontalAdvance(rowText) + 10;
    if (c.candidates > 1) {
        const TextStyle muted = textStyle(12, 400, p.textTertiary);
        painter->setFont(muted.font);
        painter->setPen(muted.color);
        const QString text = QStringLiteral("该行有 ") + QString::number(c.candidates) + QStringLiteral(" 个疑似候选");
        painter->drawText(QRect(x, y, 200, 22), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += QFontMetrics(muted.font).horizontalAdvance(text) + 10;
    }
    {
        const TextStyle s = textStyle(11, 500, p.warning);
        painter->setFont(s.font);
        const QString text = duplicateReasonLabel(e) + QStringLiteral(" ") + percentText(e.similarity);
        const QRect chip(x, y + 2, QFontMetrics(s.font).horizontalAdvance(text) + 14, 18);
        fillRoundRect(*painter, chip, 9, withAlpha(p.warning, 0.12), QColor(), 0);
        painter->setPen(s.color);
        painter->drawText(chip, Qt::AlignCenter, text);
    }
    // Second line: the two sides.
    const int sideWidth = (card.width() - 24 - 32) / 2;
    // Draws one side as a box with three lines at offsets 4, 20 and 40. Name and contact line are
    // elided to the box width less 8 of padding on both sides, so long values cannot run into the
    // arrow or the other box.
    auto side = [&](const QRect &box, const QString &label, const std::optional<QString> &name,
                    const std::optional<QString> &phone, const std::optional<QString> &city, bool highlighted) {
        fillRoundRect(*painter, box, 8, highlighted ? withAlpha(p.accent, 0.08) : p.surfaceRaised, QColor(), 0);
        const TextStyle l = textStyle(11, 600, p.textTertiary);
        painter->setFont(l.font);
        painter->setPen(l.color);
        painter->drawText(box.adjusted(8, 4, -8, 0), Qt::AlignTop | Qt::AlignLeft, label);
        const TextStyle n = textStyle(13, 600, p.textPrimary);
        painter->setFont(n.font);
        painter->setPen(n.color);
        const QString shownName = name && !name->isEmpty() ? *name : QStringLiteral("—");
        painter->drawText(box.adjusted(8, 20, -8, 0), Qt::AlignTop | Qt::AlignLeft,
                          QFontMetrics(n.font).elidedText(shownName, Qt::ElideRight, box.width() - 16));
        const TextStyle d = textStyle(12, 400, p.textSecondary);
        painter->setFont(d.font);
        painter->setPen(d.color);
        painter->drawText(box.adjusted(8, 40, -8, 0), Qt::AlignTop | Qt::AlignLeft,
                          QFontMetrics(d.font).elidedText(duplicateSideLine(phone, city), Qt::ElideRight, box.width() - 16));
    };
    const QRect left(card.left() + 12, card.top() + 36, sideWidth, 60);
    const QRect right(left.right() + 32, left.top(), sideWidth, 60);
    side(left, QStringLiteral("导入数据"), e.incomingName, e.incomingPhone, e.incomingCity, true);
    paintTintedIcon(*painter, glyphIcon(Glyph::arrowForward), QRectF(left.right() + 8, left.center().y() - 8, 16, 16),
                    p.textTertiary);
    side(right, QStringLiteral("已有客户"), e.existingName, e.existingPhone, e.existingCity, false);
    // Third line: the ruling chips.
    struct Chip
    {
        const char16_t *label;
        const char16_t *description;
        Glyph glyph;
        RoleFn role;
        bool selected;
    };
    // The order merge, skip, create is a contract with tapChip, which turns the same index into a
    // ruling. Merge takes its selection from mergeSelected and not from the ruling, since that
    // alone knows which candidate was chosen.
    const Chip chips[3] = {
        {u"合并", u"合并进此客户（补全空缺字段）", Glyph::copy, &AppPalette::success, c.mergeSelected},
        {u"跳过", u"不导入该行", Glyph::chevronRight, &AppPalette::warning, c.ruling == u"skip"},
        {u"新建", u"保留为独立客户", Glyph::add, &AppPalette::accent, c.ruling == u"create"},
    };
    for (int i = 0; i < 3; ++i) {
        const Chip &chip = chips[i];
        const QRect r = chipRect(card, i);
        // `role` points to a palette member, so the colour is read from the palette of the widget
        // being painted and follows its theme.
        const QColor color = p.*chip.role;
        fillRoundRect(*painter, r, 8, chip.selected ? withAlpha(color, 0.15) : QColor(Qt::transparent),
                      chip.selected ? withAlpha(color, 0.5) : p.border, 1);
        paintTintedIcon(*painter, glyphIcon(chip.glyph), QRectF(r.left() + 8, r.top() + 6, 16, 16),
                        chip.selected ? color : p.textTertiary);
        const TextStyle l = textStyle(13, 600, chip.selected ? color : p.textPrimary);
        painter->setFont(l.font);
        painter->setPen(l.color);
        painter->drawText(QRect(r.left() + 28, r.top() + 4, r.width() - 32, 20), Qt::AlignVCenter | Qt::AlignLeft,
                          QString::fromUtf16(chip.label));
        const TextStyle d = textStyle(11, 400, p.textTertiary);
        painter->setFont(d.font);
        painter->setPen(d.color);
        painter->drawText(QRect(r.left() + 8, r.top() + 24, r.width() - 16, 16), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(d.font).elidedText(QString::fromUtf16(chip.description), Qt::ElideRight,
                                                          r.width() - 16));
    }
    painter->restore();
}

namespace {

// A radio-style tile for one matching rule. A tap merely reports through the callback; the mark
// changes when the view calls setSelected() from the state.
class MatchKeyOption : public Clickable
{
public:
    MatchKeyOption(QString key, QString label, QString description, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
        , m_key(std::move(key))
        , m_label(std::move(label))
        , m_description(std::move(description))
    {
        // Reads the members and not the parameters, which have been moved from by now.
        setObjectName(QStringLiteral("matchKey_") + m_key);
        setAccessibleName(m_label);
        setFixedSize(200, 64);
    }
    void setSelected(bool on)
    {
        m_selected = on;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundRect(painter, rect(), 8, m_selected ? withAlpha(p.accent, 0.08) : p.surface,
                      m_selected ? p.accent : p.border, 1);
        paintRadioMark(painter, QRectF(10, 12, 16, 16), m_selected, p, 4);
        const TextStyle l = textStyle(13, 600, p.textPrimary);
        painter.setFont(l.font);
        painter.setPen(l.color);
        painter.drawText(QRect(34, 8, width() - 40, 22), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        const TextStyle d = textStyle(11, 400, p.textSecondary);
        painter.setFont(d.font);
        painter.setPen(d.color);
        painter.drawText(QRect(10, 32, width() - 16, 26), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                         m_description);
    }

private:
    QString m_key;
    QString m_label;
    QString m_description;
    bool m_selected = false;
};

// The wizard step itself: the rule tiles on top and, below them, exactly one of a spinner, an
// all-clear line or the list of cards.
class DuplicateStepView : public ImportStepView
{
public:
    explicit DuplicateStepView(ImportWizard *wizard)
        : ImportStepView(wizard)
        , m_wizard(wizard)
    {
        setObjectName(QStringLiteral("importDuplicateStep"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *keyCard = new ImportBox(nullptr, 0, &AppPalette::border, 1, this);
        keyCard->column()->addWidget(importText(QStringLiteral("重复判定条件："), 14, 600, &AppPalette::textPrimary, keyCard));
        keyCard->column()->addWidget(
            importText(QStringLiteral("决定哪些行算「重复客户」。同名不同公司、一人多职等场景建议选更严格的组合键。"), 12, 400,
                       &AppPalette::textSecondary, keyCard, true));
        auto *options = new QWidget(keyCard);
        auto *optionRow = rowOf(options, 10);
        QPointer<ImportWizard> w(wizard);
        // The first string of a tile is both the key sent to the wizard and the value compared
        // with the state's matchKey in render(), so it has to match that text exactly, comma
        // included.
        const QList<std::array<QString, 3>> keys{
            {QStringLiteral("name_norm"), QStringLiteral("仅名称"), QStringLiteral("同名即视为重复（默认）")},
            {QStringLiteral("name_norm,phone"), QStringLiteral("名称+手机号"), QStringLiteral("名称与手机号均相同才算重复（最严格）")},
            {QStringLiteral("phone"), QStringLiteral("手机号"), QStringLiteral("同号即视为重复")},
        };
        for (const auto &k : keys) {
            // The key is copied into the handler because the loop's list is gone by the time of a
            // tap; the guarded pointer covers a wizard that is gone too.
            auto *option = new MatchKeyOption(k[0], k[1], k[2], [w, key = k[0]] {
                if (w) {
                    auto changing = w->changeMatchKey(key);
                    Q_UNUSED(changing);
                }
            }, options);
            m_options.append({k[0], option});
            optionRow->addWidget(option);
        }
        optionRow->addStretch(1);
        keyCard->column()->addWidget(options);
        column->addWidget(keyCard);

        m_spinner = centredBusyView(this);
        m_spinner->setObjectName(QStringLiteral("duplicateSpinner"));
        // Spinner, list and filler all have stretch 1, but render() shows one of them at a time
        // and hidden widgets take no room, so whichever is visible gets the remaining height and
        // the tiles stay at the top.
        column->addWidget(m_spinner, 1);
        m_empty = tintedLine(Glyph::checkCircle, QStringLiteral("未检测到疑似重复客户"), &AppPalette::success, this,
                             QStringLiteral("noSuspectedDuplicates"));
        m_empty->column()->addWidget(importText(QStringLiteral("名称相似、同号不同名的行会列在这里供人工确认"), 12, 400,
                                                &AppPalette::textSecondary, m_empty));
        column->addWidget(m_empty);
        m_heading = new QWidget(this);
        auto *headingRow = rowOf(m_heading);
        headingRow->addWidget(importMark(Glyph::infoOutline, 16, &AppPalette::warning, m_heading), 0, Qt::AlignTop);
        m_headingText = importText(QString(), 13, 500, &AppPalette::warning, m_heading, true);
        m_headingText->setObjectName(QStringLiteral("duplicateHeading"));
        headingRow->addWidget(m_headingText, 1);
        column->addWidget(m_heading);
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("duplicateCards"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->viewport()->setAutoFillBackground(false);
        m_model = new DuplicateCardModel(m_list);
        m_list->setModel(m_model);
        // A view does not take ownership of its delegate, so the list is given as the parent to
        // have it deleted.
        m_list->setItemDelegate(new DuplicateCardDelegate(m_list));
        // Mouse events of an item view arrive at its viewport, so a filter on the list itself
        // would not see the releases.
        m_list->viewport()->installEventFilter(this);
        column->addWidget(m_list, 1);
        m_rest = new QWidget(this);
        column->addWidget(m_rest, 1);
    }

    void render(const ImportWizardState &s) override
    {
        // The tiles are updated before the busy check below, so a newly chosen rule is marked
        // while the preview is still refreshing.
        for (const auto &[key, option] : m_options)
            static_cast<MatchKeyOption *>(option)->setSelected(key == s.matchKey);
        const bool busy = s.isRefreshingPreview;
        const bool none = s.suspectedDuplicates.empty();
        m_spinner->setVisible(busy);
        m_empty->setVisible(!busy && none);
        m_heading->setVisible(!busy && !none);
        m_list->setVisible(!busy && !none);
        m_rest->setVisible(!busy && none);
        // During a refresh the hidden heading and cards keep their old content; they are filled
        // again by the first render that is not busy.
        if (busy)
            return;
        m_headingText->setPlainText(duplicateHeadingText(qsizetype(s.suspectedDuplicates.size())));
        m_model->setCards(duplicateCardsOf(s));
    }

    // The chip `chip` (0 merge, 1 skip, 2 create) of the model row `row`: what a tap does.
    void tapChip(int row, int chip)
    {
        // Guards against a row that no longer exists and a wizard already destroyed. `chip` is not
        // checked, so callers must pass 0 to 2.
        if (row < 0 || row >= m_model->rowCount() || !m_wizard)
            return;
        const SuspectedDuplicate &e = m_model->rowAt(row).entry;
        static const QString rulings[3] = {QStringLiteral("merge"), QStringLiteral("skip"), QStringLiteral("create")};
        // The ruling is filed under the imported row's number, so it concerns the row's other
        // candidate cards too. The existing customer's id goes along for a merge only; skip and
        // create have no target.
        m_wizard->setRuling(e.rowNumber, rulings[chip], chip == 0 ? std::optional<QString>(e.existingId) : std::nullopt);
    }

protected:
    // Turns a release inside a chip into tapChip(). Releases beside the chips, and events of other
    // objects, go on to the base class.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = m_list->indexAt(at);
            if (index.isValid()) {
                // visualRect is in viewport coordinates, like the event's position, so scrolling
                // needs no correction. In a card 640 wide starting at 0, a release at x = 230
                // within the chips' height falls into chip 1 (220 to 419), which is skip.
                const QRect card = m_list->visualRect(index).adjusted(0, 4, 0, -4);
                for (int chip = 0; chip < 3; ++chip) {
                    if (DuplicateCardDelegate::chipRect(card, chip).contains(at)) {
                        tapChip(index.row(), chip);
                        // The release has been used up here, so the list does not handle it as
                        // well.
                        return true;
                    }
                }
            }
        }
        return ImportStepView::eventFilter(watched, event);
    }

private:
    QPointer<ImportWizard> m_wizard;
    // The rule's key with its tile. The tiles are stored as plain widgets, and render() casts them
    // back, so nothing but a MatchKeyOption may be added.
    QList<QPair<QString, QWidget *>> m_options;
    QWidget *m_spinner;
    ImportBox *m_empty;
    QWidget *m_heading;
    StyledLabel *m_headingText;
    QListView *m_list;
    DuplicateCardModel *m_model;
    QWidget *m_rest = nullptr; // takes the room the list would have
};

} // namespace

ImportStepView *import_steps::createDuplicateStepView(ImportWizard *wizard)
{
    return new DuplicateStepView(wizard);
}

} // namespace corvana

#include "moc_import_duplicate_step.cpp"
