/*
 * Builds the floating card that filters and sorts one client column, and hands the result to the
 * list page through callbacks. The popup gives the column one kind of body: a refusal notice, a
 * keyword field, a ticked option list, two date buttons or two number fields. For options,
 * FilterOptionModel holds the ticks and the search result, and the delegate paints what its roles
 * report. Keyword, ticks, numbers and sort choice wait in the widgets until apply() gathers them,
 * while clearing and date picking go to the page at once.
 */
#include "app/crm/clients/list/column_filter_popup.h"

#include "app/crm/deals/stages/sales_stage.h"

#include "app/core/logger.h"
#include "app/crm/clients/forms/industry_table.h"
#include "app/crm/clients/list/client_cells.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kPopupTag = QStringLiteral("ContactList");

// One sort chip: selected in the accent on the highlight fill.
class SortChip : public Clickable
{
public:
    SortChip(QString label, std::function<void()> action, QWidget *parent)
        : Clickable(std::move(action), parent)
        , m_label(std::move(label))
    {
        // Read from the member, because label has been moved from by now. The chip paints its own
        // text, so this name is what a screen reader gets.
        setAccessibleName(m_label);
        setFixedSize(44, 24);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the one-pixel outline on pixel centres, so it stays sharp and
        // is not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_selected ? palette.accent : palette.border);
        p.setBrush(m_selected ? palette.accentTint : Qt::transparent);
        p.drawRoundedRect(r, 12, 12);
        p.setPen(m_selected ? palette.accent : palette.textSecondary);
        p.drawText(r, Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_selected = false;
};

// role points to a palette member, so the caller names the colour and host supplies the palette.
// The colour is copied into the label here, unlike SortChip, which looks its colours up on each
// paint.
QLabel *smallLabel(const QString &text, QColor AppPalette::*role, const QWidget *host, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, AppPalette::of(host).*role);
    label->setPalette(pal);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() - 1);
    label->setFont(f);
    return label;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain QWidget fills no background by itself, so without this the colour set below would
    // not show.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, AppPalette::of(parent).border);
    line->setPalette(pal);
    return line;
}

QString dayText(const std::optional<DateTime> &date, const QString &empty)
{
    // The first ten characters of an ISO 8601 time are the day, as in yyyy-MM-dd.
    return date ? date->toIso8601String().left(10) : empty;
}

bool refusesInLocalMode(const ClientColumn &column)
{
    // Two built-in columns and each column with a non-empty customType. The popup combines this
    // with localDataMode, so it has no effect when that flag is off.
    return column.id == u"contacts" || column.id == u"latestFollowup" || (column.customType && !column.customType->isEmpty());
}

} // namespace

// Custom columns are decided first, so their ids are not compared with the built-in ones. An empty
// result makes the popup build no option list.
QStringList clientFilterOptionValues(const ClientColumn &column, const ClientFacets &facets)
{
    const QString &id = column.id;
    const auto facetValues = [&] { return facets.value(id).values; };
    if (column.isCustom) {
        if (!isChoiceFieldType(column.customType.value_or(QString())))
            return {};
        QStringList values;
        if (column.customOptions && !column.customOptions->isEmpty()) {
            const std::optional<Json> decoded = json::parse(*column.customOptions);
            // A parse failure is logged but not fatal: values stays empty and the facet values are
            // offered instead. Valid JSON that is not an array ends the same way, without a log
            // entry.
            if (!decoded)
                Logger::error(QStringLiteral("解析自定义字段选项失败"), kPopupTag, *column.customOptions);
            else if (decoded->is_array())
                for (const Json &v : *decoded)
                    values.append(json::textOf(v));
        }
        return values.isEmpty() ? facetValues() : values;
    }
    if (id == u"level")
        return {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    if (id == u"stage")
        return {QStringLiteral("initial"), QStringLiteral("qualifying"), QStringLiteral("proposing"),
                QStringLiteral("negotiating"), QStringLiteral("won"), QStringLiteral("lost")};
    if (id == u"industry") {
        // Industries found in the facets win; the whole table is used only when there are none.
        // Each entry joins category and subcategory, so category X with a and b yields X-a and
        // X-b.
        QStringList values = facetValues();
        if (!values.isEmpty())
            return values;
        for (const IndustryCategory &category : industryTable())
            for (const QString &sub : category.subcategories)
                values.append(category.name + QLatin1Char('-') + sub);
        return values;
    }
    if (id == u"city" || id == u"size")
        return facetValues();
    return {};
}

// Only the shown text changes; ticking and filtering go on using the raw value. An industry
// without a subcategory is shown whole.
QString filterOptionLabel(const ClientColumn &column, const QString &value)
{
    if (column.id == u"industry" && !column.isCustom)
        return value.isEmpty() ? QString() : splitIndustry(value).subcategory.value_or(value);
    if (column.id == u"stage" && !column.isCustom)
        return salesStageLabel(value);
    return value;
}

// ---------------------------------------------------------------- option list

FilterOptionModel::FilterOptionModel(ClientColumn column, QStringList values, QStringList ticked, FacetValues facets,
                                     QObject *parent)
    : QAbstractListModel(parent)
    , m_column(std::move(column))
    , m_values(std::move(values))
    , m_ticked(std::move(ticked))
    , m_facets(std::move(facets))
{
    // Labels are counted first, because two values can shorten to the same text. If X-Other and
    // Y-Other both give Other, its count is 2 and both rows show their full value.
    QHash<QString, int> uses;
    for (const QString &v : m_values)
        ++uses[filterOptionLabel(m_column, v)];
    for (const QString &v : m_values) {
        const QString label = filterOptionLabel(m_column, v);
        // One label per value in the order of m_values; setQuery() and labelOf() use the same
        // position in both lists.
        m_labels.append(uses.value(label) > 1 ? v : label);
    }
    m_matching = m_values;
}

QString FilterOptionModel::labelOf(const QString &value) const
{
    const qsizetype i = m_values.indexOf(value);
    return i < 0 ? value : m_labels.at(i);
}

void FilterOptionModel::setQuery(const QString &query)
{
    // The number of rows changes with the query, so the views get a full reset. m_ticked is left
    // alone: a ticked value hidden by the query stays ticked.
    beginResetModel();
    m_matching.clear();
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        // The query must already be lower case, since only the label and the value are folded
        // here. Testing the raw value too lets a category name find an industry whose row shows
        // just the subcategory.
        if (query.isEmpty() || m_labels.at(i).toLower().contains(query) || m_values.at(i).toLower().contains(query))
            m_matching.append(m_values.at(i));
    }
    endResetModel();
}

void FilterOptionModel::tap(int row)
{
    if (m_matching.isEmpty())
        return;
    if (row == 0) {
        const bool allMatchingTicked = std::all_of(m_matching.begin(), m_matching.end(),
                                                   [&](const QString &v) { return m_ticked.contains(v); });
        // clear() empties the whole list, so it runs only when the ticks are exactly the matching
        // values. With 2 matching values ticked and a third tick hidden by the query, 3 differs
        // from 2 and the hidden tick is kept.
        if (allMatchingTicked && m_ticked.size() == m_matching.size()) {
            m_ticked.clear();
        } else {
            for (const QString &v : m_matching)
                if (!m_ticked.contains(v))
                    m_ticked.append(v);
        }
    } else if (row - 1 < m_matching.size()) {
        // Row 0 is the select-all row, so row 3 is m_matching[2]. removeOne() tells whether it
        // found the value, which makes these lines a toggle.
        const QString &v = m_matching.at(row - 1);
        if (!m_ticked.removeOne(v))
            m_ticked.append(v);
    }
    // One tap can change the select-all box as well as value rows, so the full range is repainted.
    Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int FilterOptionModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Three matches give 4 rows because of the select-all row; no match still gives 1 row, which
    // carries the message.
    return m_matching.isEmpty() ? 1 : int(m_matching.size()) + 1;
}

QVariant FilterOptionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (m_matching.isEmpty()) {
        if (role == KindRole)
            return int(RowKind::noMatch);
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("无匹配选项")) : QVariant();
    }
    if (index.row() == 0) {
        switch (role) {
        case KindRole:
            return int(RowKind::selectAll);
        case Qt::DisplayRole:
            return QStringLiteral("全选");
        case TickedRole:
            // Measured against all values, not the matching ones: with 5 values of which 2 match
            // and are ticked, 2 differs from 5 and the box stays empty.
            return m_ticked.size() == m_values.size();
        default:
            return {};
        }
    }
    const QString &value = m_matching.at(index.row() - 1);
    switch (role) {
    case KindRole:
        return int(RowKind::value);
    case Qt::DisplayRole:
        return labelOf(value);
    case TickedRole:
        return m_ticked.contains(value);
    case CountRole:
        return m_facets.counts.value(value, 0);
    default:
        return {};
    }
}

QSize FilterOptionDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto kind = FilterOptionModel::RowKind(index.data(FilterOptionModel::KindRole).toInt());
    // The select-all row is 5 pixels taller for its divider line; paint() takes these 5 off again
    // before it places the box and the text.
    return {200, kind == FilterOptionModel::RowKind::selectAll ? 37 : 32};
}

void FilterOptionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppPalette &palette = AppPalette::of(option.widget);
    QPainter &p = *painter;
    // The view uses one painter for its rows, so each return after this point needs a restore().
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const auto kind = FilterOptionModel::RowKind(index.data(FilterOptionModel::KindRole).toInt());
    QRect rect = option.rect;
    if (option.state & QStyle::State_MouseOver && kind != FilterOptionModel::RowKind::noMatch)
        p.fillRect(rect, palette.surfaceHover);
    if (kind == FilterOptionModel::RowKind::noMatch) {
        p.setPen(palette.textTertiary);
        p.drawText(rect, Qt::AlignCenter, index.data().toString());
        p.restore();
        return;
    }
    if (kind == FilterOptionModel::RowKind::selectAll) {
        p.setPen(palette.border);
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        rect.adjust(0, 0, 0, -5);
    }
    const bool ticked = index.data(FilterOptionModel::TickedRole).toBool();
    const QRectF box(rect.left() + 8, rect.center().y() - 8, 16, 16);
    p.setPen(QPen(ticked ? palette.accent : palette.borderStrong, 1.5));
    p.setBrush(ticked ? palette.accent : Qt::transparent);
    p.drawRoundedRect(box, 3, 3);
    if (ticked)
        paintGlyph(p, Glyph::check, box.adjusted(2, 2, -2, -2), palette.onAccent);
    QString text = index.data().toString();
    QRect textRect = rect.adjusted(32, 0, -8, 0);
    p.setPen(palette.textPrimary);
    if (kind == FilterOptionModel::RowKind::value) {
        // The count is measured first and the label elided to what is left less an 8 pixel gap, so
        // a long label cannot run under the count. A text width of 160 and a count of 20 leave
        // 132.
        const QString count = QStringLiteral("(") + index.data(FilterOptionModel::CountRole).toString()
            + QStringLiteral(")");
        const int w = option.fontMetrics.horizontalAdvance(count);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width() - w - 8));
        p.setPen(palette.textTertiary);
        p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, count);
    } else {
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.restore();
}

FilterOptionList::FilterOptionList(FilterOptionModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
{
    // setModel() does not take ownership, so the list becomes the parent and the model is deleted
    // with it.
    model->setParent(this);
    setModel(model);
    setItemDelegate(new FilterOptionDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Ticks live in the model, so the view's own selection is off and a click goes straight to
    // tap().
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { m_model->tap(index.row()); });
}

// ---------------------------------------------------------------- footer

FilterPopupFooter::FilterPopupFooter(SortOrder choice, bool sortable, std::function<void(SortOrder)> onSort,
                                     std::function<void()> onClear, std::function<void()> onApply, QWidget *parent)
    : QWidget(parent)
    , m_choice(choice)
    , m_clear(new CorvanaButton(QStringLiteral("清除全部"), std::move(onClear), CorvanaButtonVariant::ghost,
                                CorvanaButtonSize::small, this))
    , m_apply(new CorvanaButton(QStringLiteral("应用"), std::move(onApply), CorvanaButtonVariant::primary,
                                CorvanaButtonSize::small, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(8);
    // For an unsortable column m_chips stays empty, and chip() then returns null.
    if (sortable) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(smallLabel(QStringLiteral("排序:"), &AppPalette::textSecondary, parent, this));
        const std::pair<SortOrder, const char16_t *> chips[] = {
            {SortOrder::none, u"默认"}, {SortOrder::asc, u"升序"}, {SortOrder::desc, u"降序"}};
        // setChoice() and chip() use int(order) as the position in m_chips, so this array has to
        // follow the SortOrder values, starting at 0.
        for (const auto &[order, label] : chips) {
            auto *chip = new SortChip(QString::fromUtf16(label), {}, this);
            const SortOrder o = order;
            // The footer takes the new choice before the callback runs, so onSort already finds it
            // there.
            chip->setAction([this, o, onSort] {
                setChoice(o);
                if (onSort)
                    onSort(o);
            });
            m_chips.append(chip);
            row->addWidget(chip);
        }
        row->addStretch();
        column->addLayout(row);
    }
    column->addWidget(divider(this));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addStretch();
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    setChoice(choice);
}

void FilterPopupFooter::setChoice(SortOrder choice)
{
    m_choice = choice;
    // The cast holds because the constructor puts nothing but SortChip objects into m_chips.
    for (int i = 0; i < m_chips.size(); ++i)
        static_cast<SortChip *>(m_chips.at(i))->setSelected(i == int(choice));
}

QWidget *FilterPopupFooter::chip(SortOrder order) const
{
    const int i = int(order);
    return i < m_chips.size() ? m_chips.at(i) : nullptr;
}

// ---------------------------------------------------------------- popup

ColumnFilterPopup::ColumnFilterPopup(ClientColumn column, const ColumnFilters &filters, const ClientFacets &facets,
                                     bool localDataMode, ColumnFilterPopupActions actions, QWidget *parent)
    : QWidget(parent)
    , m_column(std::move(column))
    , m_kinds(filterKindsFor(m_column))
    , m_refuses(localDataMode && refusesInLocalMode(m_column))
    , m_sortable(isSortableColumn(m_column.id, m_column.isCustom, localDataMode))
    , m_actions(std::move(actions))
{
    // The initialisers above read m_column, because the parameter has been moved from; m_column
    // must stay declared before the members computed from it.
    setObjectName(QStringLiteral("ColumnFilterPopup"));
    setFixedWidth(popupWidth);
    setMaximumHeight(400);
    // A column without a stored filter starts from one that carries just its id, so the code below
    // reads one object in both cases.
    const ColumnFilter filter = filters.find(m_column.id) ? *filters.find(m_column.id) : ColumnFilter{m_column.id};
    m_sortChoice = filter.sortOrder;

    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 8, 10);
    auto *icon = new IconButton(Glyph::search, 14, &AppPalette::accent, this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("筛选 ") + m_column.displayLabel(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto *close = new IconButton(Glyph::close, 14, &AppPalette::textSecondary, this);
    close->setToolTip(QStringLiteral("关闭"));
    close->setOnTap([this] {
        if (m_actions.close)
            m_actions.close();
    });
    header->addWidget(close);
    card->addLayout(header);
    card->addWidget(divider(this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 4);
    body->setSpacing(8);
    // A refused column gets the notice and none of the inputs, whose pointers stay null.
    if (m_refuses) {
        m_notice = smallLabel(QStringLiteral("本地模式暂不支持按「") + m_column.displayLabel()
                                  + QStringLiteral("」筛选，联网切换云空间后可用"),
                              &AppPalette::textSecondary, parent, this);
        m_notice->setWordWrap(true);
        body->addWidget(m_notice);
    } else if (m_kinds.keyword) {
        m_keyword = new SearchInput(QStringLiteral("搜索关键词..."), 32, {}, true, this);
        m_keyword->setText(filter.searchKeyword.value_or(QString()));
        body->addWidget(m_keyword);
    } else if (m_kinds.options) {
        const QStringList values = clientFilterOptionValues(m_column, facets);
        // With no values to offer, m_options stays null and apply() sends an empty list.
        if (!values.isEmpty()) {
            auto *model = new FilterOptionModel(m_column, values, filter.selectedValues.value_or(QStringList()),
                                                facets.value(m_column.id));
            m_options = new FilterOptionList(model, this);
            // The lambda holds a bare pointer to the model, which m_options owns. Lower-casing
            // here meets what setQuery() expects.
            m_optionSearch = new SearchInput(QStringLiteral("搜索选项..."), 32,
                                             [model](const QString &text) { model->setQuery(text.toLower()); },
                                             false, this);
            body->addWidget(m_optionSearch);
            body->addWidget(m_options, 1);
        }
    } else if (m_kinds.dateRange) {
        body->addWidget(smallLabel(QStringLiteral("日期范围"), &AppPalette::textSecondary, parent, this));
        auto *row = new QHBoxLayout;
        auto makeBox = [this](bool from) {
            auto *box = new CorvanaButton({}, [this, from] {
                // Only the request goes out; the page passes the new bounds back through
                // refreshDates(), which also fills in these labels the first time.
                if (m_actions.pickDate)
                    m_actions.pickDate(m_column.id, from);
            }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
            return box;
        };
        m_dateFrom = makeBox(true);
        m_dateTo = makeBox(false);
        row->addWidget(m_dateFrom);
        row->addWidget(m_dateTo);
        body->addLayout(row);
        refreshDates(filters);
    } else if (m_kinds.numberRange) {
        body->addWidget(smallLabel(QStringLiteral("数值范围"), &AppPalette::textSecondary, parent, this));
        auto *row = new QHBoxLayout;
        m_numberFrom = new QLineEdit(filter.numberFrom.value_or(QString()), this);
        m_numberFrom->setPlaceholderText(QStringLiteral("最小值"));
        m_numberTo = new QLineEdit(filter.numberTo.value_or(QString()), this);
        m_numberTo->setPlaceholderText(QStringLiteral("最大值"));
        for (QLineEdit *edit : {m_numberFrom, m_numberTo}) {
            // This is only a hint to input methods. Letters can still be entered, which is why
            // apply() checks the text.
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
            edit->setFixedHeight(30);
            // m_numberError is created further down. The stored numbers were set before this
            // connection, so the slot first runs on a later edit, when the label exists.
            connect(edit, &QLineEdit::textChanged, this, [this] { m_numberError->hide(); });
            row->addWidget(edit);
        }
        body->addLayout(row);
        m_numberError = smallLabel({}, &AppPalette::danger, parent, this);
        m_numberError->hide();
        body->addWidget(m_numberError);
    }
    card->addLayout(body, 1);

    // A tapped sort order is only remembered, and m_sortTouched tells apply() that the user chose
    // one.
    m_footer = new FilterPopupFooter(m_sortChoice, m_sortable, [this](SortOrder order) {
        if (m_refuses)
            return;
        m_sortChoice = order;
        m_sortTouched = true;
    }, [this] {
        if (!m_refuses && m_actions.clear)
            m_actions.clear(m_column.id);
    }, [this] { apply(); }, this);
    card->addWidget(m_footer);
    adjustSize();
}

void ColumnFilterPopup::refreshDates(const ColumnFilters &filters)
{
    // Null when the column has no date body, so the call then does nothing.
    if (!m_dateFrom)
        return;
    const ColumnFilter *f = filters.find(m_column.id);
    auto *from = static_cast<CorvanaButton *>(m_dateFrom);
    auto *to = static_cast<CorvanaButton *>(m_dateTo);
    from->setLabel(dayText(f ? f->dateFrom : std::nullopt, QStringLiteral("起始日期")));
    to->setLabel(dayText(f ? f->dateTo : std::nullopt, QStringLiteral("结束日期")));
}

void ColumnFilterPopup::apply()
{
    if (m_refuses)
        return;
    // Fields not set below stay absent. A date column adds none of its own, as its bounds are
    // already with the page.
    ColumnFilterApply out{m_column.id};
    // A column that cannot be sorted passes no sort change, so the sort of
    // another column survives a filter applied here.
    if (m_sortable && m_sortTouched)
        out.sortOrder = m_sortChoice;
    if (m_kinds.options) {
        // Nothing ticked sends a present but empty list, not an absent one.
        out.values = m_options ? m_options->optionModel()->ticked() : QStringList();
    } else if (m_kinds.keyword) {
        out.keyword = m_keyword->text().trimmed();
    } else if (m_kinds.numberRange) {
        const QString from = m_numberFrom->text().trimmed();
        const QString to = m_numberTo->text().trimmed();
        bool fromOk = true;
        bool toOk = true;
        // An empty bound is not parsed, so its flag stays true. Only the flag of toLongLong()
        // counts: 42 and -5 pass, while 1.5, abc or a number beyond 64 bits fails.
        if (!from.isEmpty())
            (void)from.toLongLong(&fromOk);
        if (!to.isEmpty())
            (void)to.toLongLong(&toOk);
        if (!fromOk || !toOk) {
            // A bad bound stops here with the popup open and nothing sent; the next edit in either
            // field hides the message.
            m_numberError->setText(QStringLiteral("请输入整数数值"));
            m_numberError->show();
            return;
        }
        m_numberError->hide();
        // The trimmed text is handed on, not the parsed number.
        out.numberFrom = from;
        out.numberTo = to;
    }
    // m_actions is read again after the apply action returns, so that action has to leave the
    // popup alive. Close comes last because nothing here is used after it.
    if (m_actions.apply)
        m_actions.apply(out);
    if (m_actions.close)
        m_actions.close();
}

void ColumnFilterPopup::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette.border);
    p.setBrush(palette.surfaceRaised);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace corvana

#include "moc_column_filter_popup.cpp"
