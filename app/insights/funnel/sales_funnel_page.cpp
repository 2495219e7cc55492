/*
 * Shows the sales funnel for a chosen period under a header that stays while the body is rebuilt.
 * SalesFunnelState holds the period, the data and the error; the page starts loads on it and
 * redraws in render() at each changed signal, picking a loading, error, empty or content body. The
 * first load waits for the first show event; later ones come from the retry button and from sync
 * pulls, and the dropdown hands a new period to the state.
 */
#include "app/insights/funnel/sales_funnel_page.h"

#include "app/data/sync/sync_runner.h"
#include "app/insights/funnel/funnel_chart.h"
#include "app/insights/funnel/sales_funnel_state.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kFunnelPageName = QStringLiteral("销售漏斗");
const QString kFunnelNoData = QStringLiteral("无法加载销售漏斗数据");

// One stage-to-stage ratio: the labels, the rate, the counts.
class FunnelConversionTile : public QWidget
{
public:
    // The three strings are fixed here and serve the painting, the accessible name and
    // conversionTexts(), so what is drawn and what is reported stay the same.
    FunnelConversionTile(const FunnelConversion &c, QWidget *parent)
        : QWidget(parent)
        , m_texts{c.fromLabel + QStringLiteral(" → ") + c.toLabel, funnelPercentText(c.rate),
                  QString::number(c.countFrom) + QStringLiteral(" → ") + QString::number(c.countTo)}
    {
        setObjectName(QStringLiteral("funnelConversionTile"));
        setAccessibleName(m_texts.join(u' '));
        setFixedSize(180, 88);
    }

    [[nodiscard]] const QStringList &texts() const { return m_texts; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFramedBox(painter, this, p.surface, p.border, 8);
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        const TextStyle labels = textStyle(12, QFont::Normal, p.textTertiary);
        const TextStyle rate = textStyle(20, QFont::DemiBold, p.textPrimary);
        const TextStyle counts = textStyle(11, QFont::Normal, p.textTertiary);
        qreal y = inner.top();
        // Each call moves y down by the line's height plus 2, so the order of the three calls
        // below is the order on the tile.
        const auto line = [&](const TextStyle &style, const QString &text) {
            painter.setFont(style.font);
            painter.setPen(style.color);
            const QFontMetricsF metrics(style.font);
            painter.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, inner.width()));
            y += metrics.height() + 2;
        };
        line(labels, m_texts.at(0));
        line(rate, m_texts.at(1));
        line(counts, m_texts.at(2));
    }

private:
    QStringList m_texts;
};

QWidget *funnelCardWith(QWidget *content, QWidget *parent)
{
    auto *card = new CorvanaCard(content, CorvanaCardVariant::defaultCard, {}, false, parent);
    return card;
}

StyledLabel *funnelCardTitle(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return textStyle(20, QFont::DemiBold, p.textPrimary); },
                           parent);
}

} // namespace

// Takes a value already in percent, not a fraction: 37.5 gives "37.5%", while 0.375 would give
// "0.4%".
QString funnelPercentText(double value)
{
    return QString::number(value, 'f', 1) + u'%';
}

SalesFunnelPage::SalesFunnelPage(QWidget *parent)
    : QWidget(parent)
    , m_state(new SalesFunnelState(this))
{
    setObjectName(QStringLiteral("salesFunnelPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = verticalScrollArea(this);
    outer->addWidget(scroll);
    // Created without a parent because setWidget() below hands it to the scroll area. That call
    // comes after the layout is filled, since Qt wants the layout in place before the widget is
    // set.
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 12, 16, 20);
    m_column->setSpacing(24);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new StyledLabel(kFunnelPageName, [](const AppPalette &p) {
        return textStyle(24, QFont::DemiBold, p.textPrimary);
    }, content);
    title->setMaxLines(1);
    texts->addWidget(title);
    auto *subtitle = new StyledLabel(QStringLiteral("可视化展示各阶段商机分布和转化情况"), [](const AppPalette &p) {
        return textStyle(14, QFont::Normal, p.textSecondary);
    }, content);
    subtitle->setMaxLines(1);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);

    // The dropdown carries the plain period values; labelOf looks the label up in the same option
    // list and falls back to the value itself if nothing matches.
    QVariantList values;
    for (const FunnelPeriodOption &option : SalesFunnelState::periodOptions())
        values.append(option.value);
    FormDropdown::Options select;
    select.items = values;
    select.value = m_state->period();
    select.labelOf = [](const QVariant &v) {
        for (const FunnelPeriodOption &option : SalesFunnelState::periodOptions()) {
            if (option.value == v.toString())
                return option.label;
        }
        return v.toString();
    };
    // A guarded pointer, so the callback does nothing if it is called after the page is gone.
    QPointer<SalesFunnelPage> self(this);
    select.onChanged = [self](const QVariant &v) {
        if (self && v.isValid())
            self->m_state->choosePeriod(v.toString());
    };
    m_period = new FormDropdown(select, content);
    m_period->setObjectName(QStringLiteral("funnelPeriodSelect"));
    m_period->setFixedWidth(140);
    header->addWidget(m_period, 0, Qt::AlignVCenter);
    m_column->addLayout(header);
    // This stretch has to stay last: render() inserts the body at index 1, between the header at 0
    // and the stretch, which keeps a short body at the top.
    m_column->addStretch(1);
    scroll->setWidget(content);

    connect(m_state, &SalesFunnelState::changed, this, &SalesFunnelPage::render);
    // Deals a sync pull wrote locally change the stage counts; the tab stays
    // open over them, so it reads them again (same period).
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        // Before the first show there is nothing on screen to refresh, and showEvent() loads
        // anyway.
        if (!m_started)
            return;
        auto loading = m_state->load();
        Q_UNUSED(loading);
    });
    // Uses m_period and m_column, so it must come after both are set up. It gives the page a body
    // before its first load.
    render();
}

void SalesFunnelPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page becomes visible again; the flag limits this to one
    // load, so coming back to the tab keeps what is on screen.
    if (!m_started) {
        m_started = true;
        auto loading = m_state->load();
        Q_UNUSED(loading);
    }
}

// The general sentence stands in when the state holds no error, which is possible if the state
// changed after the card was drawn.
void SalesFunnelPage::report()
{
    // Read at the tap: the opener may be set or replaced after the card was made.
    if (const auto &open = ShellRegistry::instance().feedbackOpener())
        open(this, FeedbackRequest{kFunnelPageName, m_state->error().isEmpty() ? kFunnelNoData : m_state->error()});
}

// Discards the old body and builds a new one from the state. The branch order is the priority:
// loading hides an earlier error or earlier data, an error hides data, and the data is looked at
// only once the first two are ruled out.
void SalesFunnelPage::render()
{
    m_period->setValue(m_state->period());
    if (m_body) {
        m_column->removeWidget(m_body);
        // Deletion is deferred because the body may be the error card, whose retry callback would
        // still be running if the state signals a change from within load().
        m_body->deleteLater();
    }
    // These point into the body just discarded and must not outlive it; the branches below set
    // again the ones that apply.
    m_errorCard = nullptr;
    m_chart = nullptr;
    m_tiles.clear();
    // The dropdown was created as a child of the scrolled content widget, so this yields that
    // widget without a member for it.
    QWidget *parent = m_period->parentWidget();
    if (m_state->isLoading()) {
        m_shown = QStringLiteral("loading");
        m_body = new QWidget(parent);
        m_body->setFixedHeight(400);
        auto *column = new QVBoxLayout(m_body);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(new BusyRing(28, m_body), 0, Qt::AlignHCenter);
        auto *text = new StyledLabel(QStringLiteral("加载中..."), [](const AppPalette &p) {
            return textStyle(14, QFont::Normal, p.textSecondary);
        }, m_body);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
        column->addStretch(1);
    } else if (!m_state->error().isEmpty()) {
        m_shown = QStringLiteral("error");
        QPointer<SalesFunnelPage> self(this);
        std::function<void()> onReport;
        // Decided when the card is built: with no opener registered the callback stays empty.
        // report() checks again at the tap.
        if (ShellRegistry::instance().feedbackOpener())
            onReport = [self] {
                if (self)
                    self->report();
            };
        m_errorCard = new ErrorCard(QStringLiteral("加载失败"), m_state->error(), [self] {
            if (!self)
                return;
            auto loading = self->m_state->load();
            Q_UNUSED(loading);
        }, std::move(onReport), false, parent);
        m_errorCard->setObjectName(QStringLiteral("funnelErrorCard"));
        m_body = m_errorCard;
    } else if (!m_state->data() || isFunnelEmpty(*m_state->data())) {
        m_shown = QStringLiteral("empty");
        m_body = funnelEmptyView(400, 14, parent);
    } else {
        m_shown = QStringLiteral("content");
        m_body = buildContent(parent);
    }
    m_column->insertWidget(1, m_body);
}

// render() calls this only after checking that data is present, and the dereference below relies
// on that.
QWidget *SalesFunnelPage::buildContent(QWidget *parent)
{
    const SalesFunnel &data = *m_state->data();
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("funnelContent"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(16);
    // The win rate sets won deals against all deals, open ones included: 10 active, 3 won and 7
    // lost give 3 / 20, shown as "15.0%".
    const qint64 all = data.totalActive + data.totalWon + data.totalLost;
    const double winRate = all > 0 ? double(data.totalWon) / double(all) * 100.0 : 0.0;
    const QList<std::tuple<Glyph, QString, QString>> tiles{
        {Glyph::trendingUp, QStringLiteral("进行中"), QString::number(data.totalActive)},
        {Glyph::checkCircle, QStringLiteral("已成交"), QString::number(data.totalWon)},
        {Glyph::cancel, QStringLiteral("已流失"), QString::number(data.totalLost)},
        {Glyph::chart, QStringLiteral("成交率"), funnelPercentText(winRate)}};
    for (const auto &[glyph, label, value] : tiles) {
        auto *tile = new StatTile(glyphIcon(glyph), label, value, box);
        tile->setObjectName(QStringLiteral("funnelStatTile"));
        tile->setAccessibleName(label);
        m_tiles.append(tile);
        stats->addWidget(tile, 1);
    }
    column->addLayout(stats);

    auto *chartBox = new QWidget;
    auto *chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(16);
    chartColumn->addWidget(funnelCardTitle(QStringLiteral("漏斗分布"), chartBox));
    // The chart judges emptiness by active deals alone. With 0 active and 3 won the page shows its
    // content, while the chart in it shows its own empty view.
    m_chart = new FunnelChart(data, chartBox);
    chartColumn->addWidget(m_chart);
    column->addWidget(funnelCardWith(chartBox, box));

    if (!data.conversionRates.isEmpty()) {
        auto *rates = new QWidget;
        rates->setObjectName(QStringLiteral("funnelConversions"));
        auto *ratesColumn = new QVBoxLayout(rates);
        ratesColumn->setContentsMargins(0, 0, 0, 0);
        ratesColumn->setSpacing(16);
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(funnelCardTitle(QStringLiteral("转化率分析"), rates), 0, Qt::AlignBaseline);
        auto *note = new StyledLabel(QStringLiteral("按各阶段当前存量比计算，非历史转化率"), [](const AppPalette &p) {
            return textStyle(12, QFont::Normal, p.textTertiary);
        }, rates);
        note->setMaxLines(1);
        head->addWidget(note, 1, Qt::AlignBaseline);
        ratesColumn->addLayout(head);
        auto *tilesBox = new QWidget(rates);
        auto *flow = new ChipFlowLayout(tilesBox, 12);
        for (const FunnelConversion &c : data.conversionRates)
            flow->addWidget(new FunnelConversionTile(c, tilesBox));
        ratesColumn->addWidget(tilesBox);
        column->addWidget(funnelCardWith(rates, box));
    }
    return box;
}

QList<QStringList> SalesFunnelPage::conversionTexts() const
{
    QList<QStringList> out;
    if (!m_body)
        return out;
    // The tile class has no Q_OBJECT, so it cannot be searched for by type; the object name set in
    // its constructor is what makes the cast valid. No other kind of widget in the body may use
    // that name.
    for (const QWidget *w : m_body->findChildren<QWidget *>(QStringLiteral("funnelConversionTile")))
        out.append(static_cast<const FunnelConversionTile *>(w)->texts());
    return out;
}

} // namespace corvana

#include "moc_sales_funnel_page.cpp"
