/*
 * Turns the structured JSON of a report into a titled card whose layout depends on the report
 * type. buildBody() picks the branch for the type and adds rows, bullets, paragraphs and charts
 * through the helpers, which mostly skip fields without a value, so incomplete data gives a
 * shorter card. Charts are drawn without a chart library: pies become text chips, other types
 * become ChartBarRow widgets scaled to the largest value. buildDeepenBar() runs last and may
 * choose a partner, whose id deepen() later passes to the host with a summary of the data.
 */
#include "app/agent/workspace/cards/structured_output_card.h"

#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/workspace/cards/card_blocks.h"
#include "app/agent/workspace/cards/reply_footer.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

using namespace cards;

namespace {

// Pixel sizes shared by the size hints, trackRect() and paintEvent(). The name width is an upper
// limit, while the value column has this fixed width at the right edge, so names and bars adapt
// around it.
constexpr int kBarNameWidth = 96;
constexpr int kBarValueWidth = 40;
constexpr int kBarHeight = 6;

// Turns a missing text into an empty string, which the callers treat as "leave this part out".
QString valueTextOf(const Json &data, const char *key)
{
    return anyText(data, key).value_or(QString());
}

StyledLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return styledText(text, 13, 500, &AppPalette::textSecondary, parent);
}

// Adds one "label：value" row, or nothing at all when the value is empty, so no gap is left behind.
void addLabeledRow(QVBoxLayout *column, QWidget *owner, const QString &label, const Json &data, const char *key,
                   const QString &suffix = {})
{
    // Checked before the suffix is joined; otherwise a missing count would show as a bare " 家".
    // With company_count 12 the row reads "12 家".
    const QString value = valueTextOf(data, key);
    if (value.isEmpty())
        return;
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *name = fieldLabel(label + QStringLiteral("："), owner);
    // The fixed width makes the values of successive rows start at the same x position.
    name->setFixedWidth(80);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(name, 0, Qt::AlignTop);
    auto *text = bodyText(value + suffix, owner);
    text->setObjectName(QStringLiteral("structured_row_value"));
    row->addWidget(text, 1);
    column->addLayout(row);
    column->addSpacing(6);
}

// Shows two fields side by side. The halves are separate widgets with equal stretch, so when one
// value is missing its half stays empty and the other keeps its place.
void addLabeledPair(QVBoxLayout *column, QWidget *owner, const QString &label1, const char *key1,
                    const QString &label2, const char *key2, const Json &data)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (const auto &[label, key] : {std::pair{label1, key1}, std::pair{label2, key2}}) {
        auto *half = new QWidget(owner);
        auto *halfColumn = plainColumn(half);
        addLabeledRow(halfColumn, half, label, data, key);
        // Keeps the row at the top when the other half is taller, for example because its value
        // wraps.
        halfColumn->addStretch(1);
        row->addWidget(half, 1);
    }
    column->addLayout(row);
}

// The title beside a small accent bar of 3 by 14 pixels. The header is a widget of its own, so
// callers can name it.
QWidget *sectionHeader(const QString &title, QWidget *owner)
{
    auto *header = new QWidget(owner);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *bar = new ConversationFrame(ConversationFrame::rounded(2, &AppPalette::accent, 1.0), header);
    bar->setFixedSize(3, 14);
    row->addWidget(bar, 0, Qt::AlignVCenter);
    row->addWidget(sectionTitleText(title, header), 1);
    return header;
}

// Adds a header and one line for each item, or nothing when the key has no value.
void addBulletSection(QVBoxLayout *column, QWidget *owner, const QString &title, const Json &data, const char *key)
{
    if (!hasValue(data, key))
        return;
    // at() throws on a missing key, so the hasValue() check has to stay before it.
    const Json &value = data.at(key);
    // A single value is wrapped into a list, so the text "A" is handled like ["A"] and shows as
    // one line. The copy also owns the items while the loop runs over them.
    const Json items = value.is_array() ? value : Json::array({value});
    QWidget *header = sectionHeader(title, owner);
    header->setObjectName(QStringLiteral("structured_section"));
    header->setAccessibleName(title);
    column->addWidget(header);
    column->addSpacing(4);
    for (const Json &item : items) {
        auto *line = bodyText(json::textOf(item), owner);
        line->setLineHeight(1.5);
        // The left margin of 9 lines the text up with the title: 3 for the bar plus 6 for the
        // spacing in sectionHeader().
        line->setContentsMargins(9, 0, 0, 0);
        line->setObjectName(QStringLiteral("structured_bullet"));
        column->addWidget(line);
        column->addSpacing(2);
    }
    column->addSpacing(10);
}

void addParagraph(QVBoxLayout *column, QWidget *owner, const QString &text)
{
    auto *paragraph = bodyText(text, owner);
    paragraph->setLineHeight(1.5);
    paragraph->setObjectName(QStringLiteral("structured_paragraph"));
    column->addWidget(paragraph);
}

// The block sign serves both bars and unlisted types, matching buildChart(), which draws unlisted
// types as bars.
QString chartGlyph(const QString &type)
{
    if (type == u"line")
        return QStringLiteral("╱");
    if (type == u"pie")
        return QStringLiteral("●");
    return QStringLiteral("█");
}

// An unlisted type is shown by its own name, so "radar" is labelled "radar" above its bars.
QString chartTypeLabel(const QString &type)
{
    if (type == u"bar")
        return QStringLiteral("柱状图");
    if (type == u"line")
        return QStringLiteral("折线图");
    if (type == u"pie")
        return QStringLiteral("饼图");
    return type;
}

// Builds the header first, then the body that fits the type. The box is returned even without
// usable series, so the title of such a chart still shows.
QWidget *buildChart(const Json &spec, QWidget *owner)
{
    // A spec without a type is treated as a bar chart; glyph, label and body all follow from this
    // value.
    const QString type = json::stringAt(spec, "type").value_or(QStringLiteral("bar"));
    auto *box = new ConversationFrame(
        ConversationFrame::rounded(6, &AppPalette::surface, 1.0, &AppPalette::border, 1.0, 0.5), owner);
    box->setObjectName(QStringLiteral("structured_chart"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    auto *glyph = styledText(chartGlyph(type), 14, 400, &AppPalette::accent, box);
    glyph->setObjectName(QStringLiteral("structured_chart_glyph"));
    header->addWidget(glyph);
    auto *title = styledText(json::stringAt(spec, "title").value_or(QString()), 14, 600, &AppPalette::textPrimary, box);
    header->addWidget(title, 1);
    auto *typeLabel = styledText(chartTypeLabel(type), 11, 600, &AppPalette::textTertiary, box);
    typeLabel->setObjectName(QStringLiteral("structured_chart_type"));
    header->addWidget(typeLabel);
    column->addLayout(header);
    const auto seriesIt = spec.find("series");
    // Returns the header alone when there is no list to draw.
    if (seriesIt == spec.end() || !seriesIt->is_array())
        return box;
    const Json &series = *seriesIt;
    column->addSpacing(6);
    // An empty pie skips this branch and goes on to the loop below, which adds nothing, so no
    // empty chip area appears.
    if (type == u"pie" && !series.empty()) {
        auto *chips = new QWidget(box);
        auto *flow = new ChipFlowLayout(chips, 8);
        for (const Json &item : series) {
            // name and value are looked up by key, so an item that is not an object is passed
            // over.
            if (!item.is_object())
                continue;
            auto *chip = new ConversationFrame(ConversationFrame::rounded(4, &AppPalette::accent, 0.08), chips);
            chip->setObjectName(QStringLiteral("structured_pie_chip"));
            auto *inner = new QHBoxLayout(chip);
            inner->setContentsMargins(6, 2, 6, 2);
            auto *text = styledText(valueTextOf(item, "name") + QStringLiteral(": ") + valueTextOf(item, "value"), 12, 400,
                                    &AppPalette::textPrimary, chip);
            inner->addWidget(text);
            // The chip itself carries the text, for example "A: 30", as its accessible name.
            chip->setAccessibleName(text->text());
            flow->addWidget(chip);
        }
        column->addWidget(chips);
        return box;
    }
    // Found once for the whole series, so the bars share one scale and can be compared.
    const double max = seriesMaxValue(series);
    for (const Json &item : series) {
        if (!item.is_object())
            continue;
        // Stays empty when the value is not a number or no value is above zero; the row then shows
        // its text and an unfilled track. Testing max also prevents a division by zero. With
        // values 50 and 200 the fractions are 0.25 and 1.0, and a value of -10 among them is
        // clamped to 0.
        std::optional<double> fraction;
        const auto value = item.find("value");
        if (value != item.end() && value->is_number() && max > 0)
            fraction = std::clamp(value->get<double>() / max, 0.0, 1.0);
        column->addWidget(new ChartBarRow(valueTextOf(item, "name"), valueTextOf(item, "value"), fraction, box));
        column->addSpacing(3);
    }
    return box;
}

// Adds the chart section when chart_specs is a list. Entries that are not objects are passed over,
// and the heading is added before the entries are looked at.
void addChartsSection(QVBoxLayout *column, QWidget *owner, const Json &data)
{
    const auto specs = data.find("chart_specs");
    if (specs == data.end() || !specs->is_array())
        return;
    column->addWidget(sectionHeader(QStringLiteral("图表"), owner));
    column->addSpacing(6);
    for (const Json &spec : *specs) {
        if (!spec.is_object())
            continue;
        QWidget *chart = buildChart(spec, owner);
        chart->setContentsMargins(0, 0, 0, 0);
        auto *indent = new QHBoxLayout;
        // The same indent of 9 as the bullet lines, so charts and bullets share a left edge.
        indent->setContentsMargins(9, 0, 0, 0);
        indent->addWidget(chart);
        column->addLayout(indent);
        column->addSpacing(8);
    }
    column->addSpacing(10);
}

// Says which kind of analyst can go deeper into a report type. The result is compared with
// partner_kind in buildDeepenBar(), so the strings must match those kinds exactly; no result means
// no deepen bar.
std::optional<QString> analystRoleOf(const QString &reportType)
{
    if (reportType == u"client_analysis")
        return QStringLiteral("client_analyst");
    if (reportType == u"data_insight")
        return QStringLiteral("data_insight");
    if (reportType == u"followup_suggestion")
        return QStringLiteral("followup_coach");
    return std::nullopt;
}

// Display name of a role. The three roles that analystRoleOf() returns have a label here, and a
// role added there needs one too, or its raw key appears in the bar's text.
QString analystRoleLabel(const QString &role)
{
    if (role == u"client_analyst")
        return QStringLiteral("客户分析");
    if (role == u"data_insight")
        return QStringLiteral("数据洞察");
    if (role == u"followup_coach")
        return QStringLiteral("跟进教练");
    return role;
}

} // namespace

// The texts are painted rather than held in labels, so the accessible name is what gives assistive
// tools the name and value. The object name is the key by which barRows() finds the row.
ChartBarRow::ChartBarRow(QString name, QString value, std::optional<double> fraction, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_value(std::move(value)), m_fraction(fraction)
{
    setObjectName(QStringLiteral("structured_bar_row"));
    setAccessibleName(m_name + QStringLiteral(" ") + m_value);
    // Rows stretch sideways but keep the height of the size hint, so a tall card does not pull
    // them apart.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Room for a full name, an 80 pixel track, the gap and the value: 96 + 80 + 6 + 40 = 222. The
// height is that of the name font, but at least that of the bar. The colour passed to textStyle()
// does not matter, as just the font is used.
QSize ChartBarRow::sizeHint() const
{
    const QFontMetrics metrics(textStyle(12, 500, QColor()).font);
    return {kBarNameWidth + 80 + 6 + kBarValueWidth, qMax(metrics.height(), kBarHeight)};
}

// Allows the row to shrink to 100 pixels, 40 for the value and 60 for name and track; trackRect()
// copes with the lack of space.
QSize ChartBarRow::minimumSizeHint() const
{
    return {kBarValueWidth + 60, sizeHint().height()};
}

// Places the track between name and value. In a row 300 wide, a name 50 wide gives left 56 and
// right 300 - 40 - 6 = 254, so the track is 198 wide; a name 120 wide is held to left 96. In a
// narrow row the width stops at 0 instead of turning negative. The font must be the one
// paintEvent() uses for the name, or the measured width would not fit the drawn text.
QRectF ChartBarRow::trackRect() const
{
    const QFontMetrics metrics(textStyle(12, 500, QColor()).font);
    const int nameWidth = qMin(kBarNameWidth, metrics.horizontalAdvance(m_name) + 6);
    const double left = nameWidth;
    const double right = width() - kBarValueWidth - 6;
    return {left, (height() - kBarHeight) / 2.0, qMax(0.0, right - left), double(kBarHeight)};
}

// Paints the name, the track, the filled part and the value, in that order, so that the fill lies
// on top of the track. Colours come from the current palette on each paint.
void ChartBarRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    const QRectF track = trackRect();
    const TextStyle nameStyle = textStyle(12, 500, palette.textTertiary);
    p.setFont(nameStyle.font);
    p.setPen(nameStyle.color);
    const QFontMetrics metrics(nameStyle.font);
    // The name gets the space left of the track minus the 6 pixel gap. A short name has exactly
    // its own width there; one that reached the limit of 96 is shortened to 90 with an ellipsis.
    p.drawText(QRectF(0, 0, track.left() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(m_name, Qt::ElideRight, int(track.left()) - 6));
    p.setPen(Qt::NoPen);
    p.setBrush(palette.border);
    p.drawRoundedRect(track, 2, 2);
    // A missing fraction and a zero both leave the bare track. Otherwise the fill takes its share
    // of the width: 0.25 of a 198 pixel track is 49.5.
    if (m_fraction && *m_fraction > 0) {
        p.setBrush(palette.accent);
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * *m_fraction, track.height()), 2, 2);
    }
    const TextStyle valueStyle = textStyle(11, 500, palette.textTertiary);
    p.setFont(valueStyle.font);
    p.setPen(valueStyle.color);
    // Right-aligned in the fixed column, so the values of stacked rows end at the same edge
    // whatever the length of the names.
    p.drawText(QRectF(width() - kBarValueWidth, 0, kBarValueWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
               m_value);
}

// The largest number among the "value" fields, with other items and types passed over. It starts
// from 0, so a series of -5 and -2, like an empty one, gives 0, which buildChart() takes as
// "nothing to scale by".
double seriesMaxValue(const Json &series)
{
    double max = 0;
    if (!series.is_array())
        return max;
    for (const Json &item : series) {
        if (!item.is_object())
            continue;
        const auto value = item.find("value");
        if (value != item.end() && value->is_number())
            max = std::max(max, value->get<double>());
    }
    return max;
}

// The table is built on the first call and kept. A type that is not listed gets the general title
// "分析结果", in line with the fallback branch of buildBody().
QString reportTypeTitle(const QString &reportType)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("war_report"), QStringLiteral("战报结构化数据")},
        {QStringLiteral("client_analysis"), QStringLiteral("客户分析")},
        {QStringLiteral("followup_suggestion"), QStringLiteral("跟进建议")},
        {QStringLiteral("portfolio_analysis"), QStringLiteral("客户盘点")},
        {QStringLiteral("data_insight"), QStringLiteral("数据洞察")},
        {QStringLiteral("followup_retrospective"), QStringLiteral("跟进复盘")},
    };
    return titles.value(reportType, QStringLiteral("分析结果"));
}

// Accepts the English key or the Chinese word and returns the Chinese one. The comparison is
// exact, so "High" comes back unchanged, as does an empty level.
QString riskLevelLabel(const QString &level)
{
    if (level == u"high" || level == u"高")
        return QStringLiteral("高");
    if (level == u"medium" || level == u"中")
        return QStringLiteral("中");
    if (level == u"low" || level == u"低")
        return QStringLiteral("低");
    return level;
}

// Works like riskLevelLabel() with its own keys: "urgent" and "紧急" both give "紧急", and unlisted
// text is returned as it came.
QString priorityLabel(const QString &priority)
{
    if (priority == u"urgent" || priority == u"紧急")
        return QStringLiteral("紧急");
    if (priority == u"normal" || priority == u"普通")
        return QStringLiteral("普通");
    if (priority == u"low" || priority == u"低")
        return QStringLiteral("低");
    return priority;
}

// Accepts the same spellings as riskLevelLabel(). A spelling added to one belongs in the other as
// well, or the chip would show a known level in the neutral colour.
QColor AppPalette::*riskColourRole(const QString &level)
{
    if (level == u"high" || level == u"高")
        return &AppPalette::danger;
    if (level == u"medium" || level == u"中")
        return &AppPalette::warning;
    if (level == u"low" || level == u"低")
        return &AppPalette::success;
    return &AppPalette::textSecondary;
}

// Data that is not an object is replaced by an empty one, so the later lookups by key have an
// object to work on and simply find nothing. The members are set before the two build steps, which
// read them.
StructuredOutputCard::StructuredOutputCard(QString reportType, Json data, std::optional<QString> partnerKind,
                                           std::vector<Partner> enhancedPartners, Deepen onDeepen, QWidget *parent)
    : QWidget(parent), m_type(std::move(reportType)), m_data(data.is_object() ? std::move(data) : Json::object()),
      m_partnerKind(std::move(partnerKind)), m_enhanced(std::move(enhancedPartners)), m_onDeepen(std::move(onDeepen))
{
    setObjectName(QStringLiteral("structured_output_card"));
    QVBoxLayout *column = plainColumn(this);
    auto *title = sectionTitleText(reportTypeTitle(m_type), this);
    title->setObjectName(QStringLiteral("structured_title"));
    column->addWidget(title);
    column->addSpacing(12);
    buildBody(column);
    buildDeepenBar(column);
}

QList<ChartBarRow *> StructuredOutputCard::barRows() const
{
    // ChartBarRow has no meta-object of its own: found by its name.
    QList<ChartBarRow *> rows;
    // The search goes through nested children, so it reaches rows inside the chart boxes. The cast
    // relies on the object name: no other kind of widget may carry it.
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("structured_bar_row")))
        rows.append(static_cast<ChartBarRow *>(w));
    return rows;
}

// One branch for each report type, with the order of the calls being the order on screen. A new
// type needs a branch here and a title in reportTypeTitle(); until then it lands in the last
// branch.
void StructuredOutputCard::buildBody(QVBoxLayout *column)
{
    const Json &d = m_data;
    if (m_type == u"war_report") {
        const QString period = valueTextOf(d, "period");
        if (!period.isEmpty()) {
            // addLabeledRow() reads its value from JSON by key, so the converted period is put
            // into a small object under "v" to go through the same path as the other rows.
            Json shown = Json::object();
            shown["v"] = json::toStd(warReportPeriodLabel(period));
            addLabeledRow(column, this, QStringLiteral("周期"), shown, "v");
        }
        addLabeledRow(column, this, QStringLiteral("覆盖公司"), d, "company_count", QStringLiteral(" 家"));
        const QString summary = valueTextOf(d, "summary");
        if (!summary.isEmpty()) {
            column->addSpacing(4);
            addParagraph(column, this, summary);
        }
        addBulletSection(column, this, QStringLiteral("亮点"), d, "highlights");
        addLabeledRow(column, this, QStringLiteral("备注"), d, "notes");
        addLabeledRow(column, this, QStringLiteral("下一步"), d, "next_action");
    } else if (m_type == u"client_analysis") {
        addLabeledRow(column, this, QStringLiteral("客户"), d, "client_name");
        addLabeledRow(column, this, QStringLiteral("行业"), d, "industry");
        const QString level = valueTextOf(d, "risk_level");
        auto *risk = new QHBoxLayout;
        risk->setSpacing(4);
        risk->addWidget(fieldLabel(QStringLiteral("风险等级："), this));
        // One role colours both the chip's tint and its text. Level "high" gives "高" in the danger
        // colour on a 10 percent tint of it.
        QColor AppPalette::*role = riskColourRole(level);
        auto *chip = new ConversationFrame(ConversationFrame::rounded(4, role, 0.1), this);
        chip->setObjectName(QStringLiteral("structured_risk_chip"));
        auto *chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(6, 2, 6, 2);
        auto *chipText = styledText(riskLevelLabel(level), 13, 600, role, chip);
        chipText->setObjectName(QStringLiteral("structured_risk_text"));
        chipRow->addWidget(chipText);
        risk->addWidget(chip);
        risk->addStretch(1);
        column->addLayout(risk);
        column->addSpacing(8);
        const QString summary = valueTextOf(d, "summary");
        if (!summary.isEmpty())
            addParagraph(column, this, summary);
        addLabeledRow(column, this, QStringLiteral("建议"), d, "recommendations");
    } else if (m_type == u"followup_suggestion") {
        addLabeledRow(column, this, QStringLiteral("客户"), d, "client_name");
        auto *priority = new QHBoxLayout;
        priority->setSpacing(4);
        priority->addWidget(fieldLabel(QStringLiteral("优先级："), this));
        // Built by hand instead of with addLabeledRow(), because the key has to be translated and
        // the text is heavier: "urgent" shows as "紧急".
        auto *value = styledText(priorityLabel(valueTextOf(d, "priority")), 14, 600, &AppPalette::textPrimary, this);
        value->setObjectName(QStringLiteral("structured_priority"));
        priority->addWidget(value);
        priority->addStretch(1);
        column->addLayout(priority);
        column->addSpacing(8);
        addLabeledRow(column, this, QStringLiteral("行动建议"), d, "action");
        addLabeledRow(column, this, QStringLiteral("截止日期"), d, "deadline");
        addLabeledRow(column, this, QStringLiteral("原因"), d, "reason");
    } else if (m_type == u"portfolio_analysis") {
        addLabeledRow(column, this, QStringLiteral("总结"), d, "summary");
        column->addSpacing(12);
        addLabeledPair(column, this, QStringLiteral("客户总量"), "total_clients", QStringLiteral("待确认"), "pending_count", d);
        column->addSpacing(8);
        addBulletSection(column, this, QStringLiteral("阶段分布"), d, "stage_distribution");
        addLabeledRow(column, this, QStringLiteral("漏斗转化"), d, "funnel_conversion");
        addBulletSection(column, this, QStringLiteral("跟进缺口"), d, "followup_gap_summary");
        addBulletSection(column, this, QStringLiteral("高价值机会"), d, "top_opportunities");
        addBulletSection(column, this, QStringLiteral("风险客户"), d, "risk_clients");
        addBulletSection(column, this, QStringLiteral("建议行动"), d, "recommended_actions");
    } else if (m_type == u"data_insight") {
        addLabeledRow(column, this, QStringLiteral("标题"), d, "title");
        addLabeledRow(column, this, QStringLiteral("周期"), d, "period");
        column->addSpacing(8);
        addBulletSection(column, this, QStringLiteral("核心指标"), d, "metrics");
        addBulletSection(column, this, QStringLiteral("趋势"), d, "trends");
        addBulletSection(column, this, QStringLiteral("亮点"), d, "highlights");
        // data_insight is the one report type whose branch draws charts; chart_specs in other
        // reports are not read.
        addChartsSection(column, this, d);
        addBulletSection(column, this, QStringLiteral("异常"), d, "anomalies");
        addBulletSection(column, this, QStringLiteral("预测"), d, "forecast_notes");
    } else if (m_type == u"followup_retrospective") {
        addLabeledRow(column, this, QStringLiteral("复盘周期"), d, "period");
        addLabeledPair(column, this, QStringLiteral("跟进总数"), "total_followups", QStringLiteral("完成率"),
                       "completion_rate", d);
        column->addSpacing(8);
        addBulletSection(column, this, QStringLiteral("逾期项"), d, "overdue_items");
        addBulletSection(column, this, QStringLiteral("改进建议"), d, "improvement_suggestions");
    } else {
        const QString summary = valueTextOf(d, "summary");
        // The trimmed text serves just for the test, so a summary of blanks counts as missing and
        // gets the notice, while a real summary is shown as it came.
        addParagraph(column, this, summary.trimmed().isEmpty() ? QStringLiteral("该报告类型的图形展示暂未支持") : summary);
    }
}

// Offers to pass the report on to a specialised partner. The bar appears only in a chat with a
// "general" partner, with a callback, and with a suitable partner in the list; a missing partner
// kind compares unequal and ends here too.
void StructuredOutputCard::buildDeepenBar(QVBoxLayout *column)
{
    if (m_partnerKind != std::optional<QString>(QStringLiteral("general")) || !m_onDeepen || m_enhanced.empty())
        return;
    const auto role = analystRoleOf(m_type);
    if (!role)
        return;
    // Takes the first partner of the wanted kind, so the order of the list decides between
    // several. For "client_analysis" that is the first one whose kind is "client_analyst".
    const auto chosen = std::find_if(m_enhanced.begin(), m_enhanced.end(),
                                     [&role](const Partner &p) { return p.partner_kind == *role; });
    if (chosen == m_enhanced.end())
        return;
    // Remembered by id for deepen(). It is set once the checks have passed, so an empty value
    // means that there is no bar and m_deepen is null.
    m_deepenPartner = chosen->id;
    column->addSpacing(10);
    auto *box = new ConversationFrame(ConversationFrame::rounded(8, &AppPalette::accent, 0.06, &AppPalette::accent, 0.2, 0.5),
                                      this);
    box->setObjectName(QStringLiteral("structured_deepen_bar"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(IconButton::mark(Glyph::analytics, 16, &AppPalette::accent, box));
    auto *text = styledText(QStringLiteral("用") + analystRoleLabel(*role) + QStringLiteral("生成完整多维报告"), 15, 500,
                            &AppPalette::accent, box);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    m_deepen = new CorvanaButton(QStringLiteral("深化分析"), [this] { deepen(); }, CorvanaButtonVariant::primary,
                                 CorvanaButtonSize::small, box);
    m_deepen->setObjectName(QStringLiteral("structured_deepen"));
    row->addWidget(m_deepen);
    column->addWidget(box);
}

// Condenses up to three key figures into one line for the partner. With 120 clients, 8 pending and
// risk "high" it gives "客户总量: 120; 待确认: 8; 风险: 高". The keys are tested regardless of the report
// type; if none has a value the result is empty.
QString StructuredOutputCard::observationSummary() const
{
    QStringList parts;
    if (hasValue(m_data, "total_clients"))
        parts.append(QStringLiteral("客户总量: ") + valueTextOf(m_data, "total_clients"));
    if (hasValue(m_data, "pending_count"))
        parts.append(QStringLiteral("待确认: ") + valueTextOf(m_data, "pending_count"));
    if (hasValue(m_data, "risk_level"))
        parts.append(QStringLiteral("风险: ") + riskLevelLabel(valueTextOf(m_data, "risk_level")));
    return parts.join(QStringLiteral("; "));
}

// Checks callback and partner itself, so a call on a card without the bar does nothing. The
// summary it passes may be empty when the report has none.
void StructuredOutputCard::deepen()
{
    if (!m_onDeepen || !m_deepenPartner)
        return;
    m_onDeepen(*m_deepenPartner, valueTextOf(m_data, "summary"), observationSummary());
}

} // namespace corvana

#include "moc_structured_output_card.cpp"
