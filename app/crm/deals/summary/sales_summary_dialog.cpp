/*
 * Shows the AI review of a closed deal in a dialog, from which it can be copied as text or
 * generated. Opening builds the route, the frame and the buttons around the content widget; a
 * refresh then derives the visible controls and the body from the inputs and the generating flag.
 * Generation is a coroutine that can outlast the dialog, so it checks a guarded pointer after its
 * waits before touching members. Copying floats a banner over the frame, its opacity read from the
 * time of a fade animation. The buttons and a dismissal close the dialog through the route.
 */
#include "app/crm/deals/summary/sales_summary_dialog.h"

#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int contentHeight = 500;

// Comes back without a parent, like the widgets of the other builders here; the layout it is added
// to hands it to that layout's widget.
StyledLabel *textLabel(const QString &text, StyledLabel::StyleFn style, bool wrap = true)
{
    auto *label = new StyledLabel(text, std::move(style));
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

TextStyle bodyStyle(const AppPalette &p)
{
    return textStyle(13, 400, p.textPrimary);
}

TextStyle hintStyle(const AppPalette &p)
{
    return textStyle(12, 400, withAlpha(p.textTertiary, 0.7));
}

// Icon, then the texts, centred in the content area.
QWidget *centredBlock(QWidget *top, const QList<QPair<int, QWidget *>> &below)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(top, 0, Qt::AlignHCenter);
    // Texts take the full width (a wrapped label squeezed to its hint would cut them).
    for (const auto &[gap, widget] : below) {
        // The pair's number is the gap above its text: {16, a}, {8, b} puts a 16 px under the icon
        // and b 8 px under a.
        column->addSpacing(gap);
        column->addWidget(widget);
    }
    column->addStretch(1);
    return block;
}

StyledLabel *centredText(const QString &text, StyledLabel::StyleFn style)
{
    auto *label = textLabel(text, std::move(style));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *numberedRow(int number, const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    // The 6 px below each row are the only gap between rows, as the columns have no spacing. After
    // the last row they add to the section's 16, so the next title starts 22 px lower.
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    // Unwrapped and aligned to the top, the number stays beside the first line when the text
    // wraps.
    layout->addWidget(textLabel(QString::number(number) + QStringLiteral(". "),
                                [](const AppPalette &p) { return textStyle(13, 600, p.textTertiary); }, false),
                      0, Qt::AlignTop);
    layout->addWidget(textLabel(text, bodyStyle), 1);
    return row;
}

// "成交总结"'s sections: title (14, 500), 10, rows, 16 below.
void addSection(QVBoxLayout *column, const QString &title, const QList<QWidget *> &rows)
{
    column->addWidget(textLabel(title, [](const AppPalette &p) { return textStyle(14, 500, p.textPrimary); }));
    column->addSpacing(10);
    for (QWidget *row : rows)
        column->addWidget(row);
    column->addSpacing(16);
}

// The floating "已复制到剪贴板" mark; its opacity follows the dialog's fade.
class CopiedBanner : public QWidget
{
public:
    explicit CopiedBanner(const SalesSummaryDialog *dialog, QWidget *parent)
        : QWidget(parent)
        , m_dialog(dialog)
    {
        // Clicks pass through to the frame, so the banner blocks no control while it is up.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(text());
        // Set on the widget and not just while painting, so that sizeHint measures the text in the
        // font it is drawn with.
        QFont f = font();
        f.setPixelSize(13);
        setFont(f);
    }

    [[nodiscard]] static QString text() { return QStringLiteral("已复制到剪贴板"); }

    // Must agree with the insets in paintEvent. For a text 91 px wide: 91 + 18 icon + 8 gap + 32
    // side padding + 16 for the shadow = 165, and 38 + 16 = 54 high. Painting takes off 8 on each
    // side, 6 above and 10 below, which leaves a box of 149 by 38.
    [[nodiscard]] QSize sizeHint() const override
    {
        // Room for the shadow's blur around the box.
        return {fontMetrics().horizontalAdvance(text()) + 18 + 8 + 32 + 16, 38 + 16};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_dialog->bannerOpacity());
        // The room is uneven because the shadow is shifted: its widest layer grows by 4 and moves
        // 2 down, so it reaches 2 px above the box but 6 below.
        const QRectF box = QRectF(rect()).adjusted(8, 6, -8, -10);
        // A soft shadow: black at 0.2, 2 down, spread over the blur.
        for (int i = 4; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(box.translated(0, 2).adjusted(-i, -i, i, i), 8 + i, 8 + i);
            // One layer has alpha int(12.75) = 12 of 255. Where all four overlap, next to the box,
            // they add up to about 0.18, and the outer rim has a single layer.
            p.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.2 / 4)));
        }
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        p.fillPath(shape, AppPalette::of(this).success);
        const QRectF icon(box.left() + 16, box.center().y() - 9, 18, 18);
        paintGlyph(p, Glyph::checkCircle, icon, Qt::white);
        p.setPen(Qt::white);
        p.drawText(QRectF(icon.right() + 8, box.top(), box.width(), box.height()), Qt::AlignVCenter, text());
    }

private:
    const SalesSummaryDialog *m_dialog;
};

} // namespace

SalesSummaryDialog *SalesSummaryDialog::open(QWidget *context, SalesSummaryDialogInputs inputs)
{
    auto *route = new DialogRoute(context);
    // Read before the inputs are moved into the dialog, because the frame's title needs it
    // afterwards.
    const bool won = inputs.won;
    auto *dialog = new SalesSummaryDialog(std::move(inputs));
    dialog->m_route = route;

    dialog->m_copy = new IconButton(Glyph::copy, 18, &AppPalette::textSecondary);
    dialog->m_copy->setToolTip(QStringLiteral("复制总结"));
    dialog->m_copy->setAccessibleName(QStringLiteral("复制总结"));
    dialog->m_copy->setOnTap([dialog] { dialog->copy(); });
    dialog->m_ring = new BusyRing(16);

    // The task is dropped, not awaited; a QCoro coroutine runs on without its task object. It also
    // starts at once, so m_generating is already set when the call returns and a second tap does
    // nothing.
    QPointer<SalesSummaryDialog> self(dialog);
    dialog->m_generate = new CorvanaButton(QStringLiteral("生成总结"), [self] {
        if (self && !self->m_generating) {
            auto running = self->generate();
            Q_UNUSED(running);
        }
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    dialog->m_generate->setIcon(glyphIcon(Glyph::sparkle));
    dialog->m_later = new CorvanaButton(QStringLiteral("稍后再看"), [dialog] { dialog->close(); },
                                        CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
    dialog->m_close = new CorvanaButton(QStringLiteral("关闭"), [dialog] { dialog->close(); },
                                        CorvanaButtonVariant::ghost, CorvanaButtonSize::small);

    DialogFrame::Options frame;
    frame.title = won ? QStringLiteral("成交总结") : QStringLiteral("流失分析");
    frame.titleTrailing = {dialog->m_copy, dialog->m_ring};
    frame.content = dialog;
    // The frame gets all three buttons once, and refresh hides those that don't apply. Close is
    // not touched there, so it is offered in every state.
    frame.actions = {dialog->m_generate, dialog->m_later, dialog->m_close};
    frame.width = 560;
    auto *panel = new DialogFrame(std::move(frame));
    dialog->m_frame = panel;
    // A child of the frame outside any layout, so it floats over the content and has to be placed
    // by hand; the event filter below recentres it when the frame is resized.
    dialog->m_banner = new CopiedBanner(dialog, panel);
    dialog->m_banner->hide();
    panel->installEventFilter(dialog);

    route->setContent(panel);
    route->setOnDismiss([dialog] { dialog->close(); });
    // Needs the buttons and the ring created above, and runs before present so that the dialog
    // first appears with its right body.
    dialog->refresh();
    route->present();
    return dialog;
}

SalesSummaryDialog::SalesSummaryDialog(SalesSummaryDialogInputs inputs)
    : m_inputs(std::move(inputs))
    , m_column(new QVBoxLayout(this))
    , m_fade(new QVariantAnimation(this))
{
    // One height for every body, so going from the ring to a review doesn't resize the dialog; a
    // longer review scrolls.
    setFixedHeight(contentHeight);
    m_column->setContentsMargins(0, 4, 0, 0);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(fadeMs);
    // The animated value itself is not used: each change just asks for a repaint, which computes
    // the opacity from the current time. The banner is created in open, after this constructor,
    // hence the check.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] {
        if (m_banner)
            m_banner->update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, &SalesSummaryDialog::onFadeFinished);
}

// The first match wins. Busy is tested first so that generating again over a failed review shows
// the ring and not the old failure. Past the second test a review is known to exist.
SalesSummaryDialog::Body SalesSummaryDialog::body() const
{
    if (m_generating || m_inputs.loading)
        return Body::busy;
    if (!m_inputs.summary)
        return Body::none;
    if (m_inputs.summary->isProcessing())
        return Body::processing;
    if (m_inputs.summary->isFailed())
        return Body::failed;
    return Body::review;
}

double SalesSummaryDialog::bannerOpacity() const
{
    const double t = double(m_fade->currentTime()) / fadeMs;
    if (t <= 0.5)
        return 1.0;
    return 1.0 - motion::easeOut().valueForProgress(qMin(1.0, (t - 0.5) * 2));
}

QSize SalesSummaryDialog::sizeHint() const
{
    return {QWidget::sizeHint().width(), contentHeight};
}

DialogRoute *SalesSummaryDialog::route() const
{
    return m_route;
}

QString SalesSummaryDialog::title() const
{
    return m_inputs.won ? QStringLiteral("成交总结") : QStringLiteral("流失分析");
}

void SalesSummaryDialog::refresh()
{
    const Body shown = body();
    const bool failed = m_inputs.summary && m_inputs.summary->isFailed();
    m_copy->setVisible(shown == Body::review && !m_generating);
    m_ring->setVisible(m_generating || m_inputs.loading);
    m_generate->setLabel(failed ? QStringLiteral("重新生成") : QStringLiteral("生成总结"));
    // Generating is offered without a review or to replace a failed one; a processing or finished
    // review hides the button, and so does a run already started here.
    m_generate->setVisible((!m_inputs.summary || failed) && !m_generating);
    m_later->setVisible((m_inputs.summary && m_inputs.summary->isProcessing()) || m_generating);
    // A refresh that keeps the kind of body leaves its widgets alone, and with them the scroll
    // position and any selected text. Before the first refresh no kind is stored, so that one
    // builds.
    if (m_shownBody != shown)
        rebuildBody();
}

void SalesSummaryDialog::rebuildBody()
{
    m_shownBody = body();
    if (m_content) {
        // Deletion waits for the event loop, so the old body is still in the layout when the new
        // one is added. A hidden widget takes no space there, which keeps the two from sharing the
        // area.
        m_content->hide();
        m_content->deleteLater();
    }
    switch (*m_shownBody) {
    case Body::busy:
        m_content = centredBlock(new BusyRing(32), {{16, centredText(QStringLiteral("AI 正在分析销售过程..."),
                                                                      [](const AppPalette &p) {
                                                                          return textStyle(14, 400, p.textPrimary);
                                                                      })}});
        break;
    case Body::none: {
        auto *icon = new GlyphTile(Glyph::sparkle, 48, &AppPalette::textTertiary);
        icon->setOpacity(0.4);
        m_content = centredBlock(icon, {{16, centredText(QStringLiteral("暂无AI总结"), [](const AppPalette &p) {
                                             return textStyle(14, 400, p.textPrimary);
                                         })},
                                        {8, centredText(QStringLiteral("点击下方按钮生成销售过程分析"), hintStyle)}});
        break;
    }
    case Body::processing:
        m_content = centredBlock(new BusyRing(32),
                                 {{16, centredText(QStringLiteral("AI 正在分析销售过程..."),
                                                   [](const AppPalette &p) { return textStyle(14, 400, p.textPrimary); })},
                                  {8, centredText(QStringLiteral("请稍候，完成后将自动显示结果"), hintStyle)}});
        break;
    case Body::failed: {
        auto *icon = new GlyphTile(Glyph::errorOutline, 48, &AppPalette::danger);
        icon->setOpacity(0.5);
        QList<QPair<int, QWidget *>> below{
            {16, centredText(QStringLiteral("生成失败"), [](const AppPalette &p) { return textStyle(15, 400, p.danger); })}};
        const auto &message = m_inputs.summary->errorMessage;
        // With no message, or an empty one, the line is left out and the hint follows the heading
        // directly.
        if (message && !message->isEmpty()) {
            auto *detail = centredText(*message, [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); });
            detail->setContentsMargins(24, 0, 24, 0);
            below.append({8, detail});
        }
        below.append({12, centredText(QStringLiteral("点击下方按钮重新生成"), hintStyle)});
        m_content = centredBlock(icon, below);
        break;
    }
    case Body::review:
        m_content = buildReview();
        break;
    }
    m_column->addWidget(m_content, 1);
}

QWidget *SalesSummaryDialog::buildReview() const
{
    // Needs a review; rebuildBody calls this for Body::review alone, which body() gives only when
    // one is set.
    const SalesSummary &summary = *m_inputs.summary;
    const SalesSummarySections sections = salesSummarySections(summary, m_inputs.won);

    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 8, 8);
    column->setSpacing(0);

    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(6);
    timeRow->addWidget(new GlyphTile(Glyph::clock, 14, &AppPalette::textTertiary));
    // Shown in local time with padded parts: the fifth of March at 9:07 reads 03/05 09:07 after
    // the year.
    const DateTime at = summary.createdAt.toLocal();
    const QString when = QString::number(at.year()) + QLatin1Char('/') + twoDigits(at.month()) + QLatin1Char('/')
        + twoDigits(at.day()) + QLatin1Char(' ') + twoDigits(at.hour()) + QLatin1Char(':') + twoDigits(at.minute());
    auto *time = textLabel(when, [](const AppPalette &p) { return textStyle(12, 400, p.textTertiary); }, false);
    time->setObjectName(QStringLiteral("timeRow"));
    timeRow->addWidget(time);
    timeRow->addStretch(1);
    // The row has no widget of its own; this call is what makes its icon and label children of
    // inner.
    column->addLayout(timeRow);

    // An absent count is left out, while a zero is shown. With 30 days, 12 follow-ups and no stage
    // count the line reads "周期 30天  ·  跟进 12次".
    QStringList counts;
    if (summary.cycleDays)
        counts.append(QStringLiteral("周期 ") + QString::number(*summary.cycleDays) + QStringLiteral("天"));
    if (summary.followupCount)
        counts.append(QStringLiteral("跟进 ") + QString::number(*summary.followupCount) + QStringLiteral("次"));
    if (summary.stageChangesCount)
        counts.append(QStringLiteral("变更 ") + QString::number(*summary.stageChangesCount) + QStringLiteral("次"));
    if (!counts.isEmpty()) {
        column->addSpacing(8);
        auto *line = textLabel(counts.join(QStringLiteral("  ·  ")),
                               [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); });
        line->setObjectName(QStringLiteral("countsLine"));
        column->addWidget(line);
    }
    column->addSpacing(12);
    column->addWidget(new HairlineRule);
    column->addSpacing(12);

    auto subTitle = [](const QString &text) {
        return textLabel(text, [](const AppPalette &p) { return textStyle(12, 600, p.textSecondary); });
    };
    if (sections.hasInsight) {
        auto *box = new QWidget;
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(0);
        if (sections.painPoints) {
            boxColumn->addWidget(subTitle(QStringLiteral("真实痛点")));
            boxColumn->addSpacing(6);
            // At most three: a, b, c, d shows as "a、b、c", and a shorter list is shown whole. The
            // clipboard text makes its own cut.
            boxColumn->addWidget(textLabel(sections.painPoints->mid(0, 3).join(QStringLiteral("、")), bodyStyle));
            boxColumn->addSpacing(10);
        }
        if (sections.reason) {
            boxColumn->addWidget(subTitle(sections.reasonLabel));
            boxColumn->addSpacing(6);
            boxColumn->addWidget(textLabel(*sections.reason, bodyStyle));
        }
        addSection(column, QStringLiteral("客户洞察"), {box});
    }
    // Either factor field sets hasFactors, but the items are those of the outcome, so the title
    // can stand without rows.
    if (sections.hasFactors) {
        QList<QWidget *> rows;
        const QStringList shown = sections.factors.mid(0, 5);
        for (int i = 0; i < shown.size(); ++i)
            rows.append(numberedRow(i + 1, shown.at(i)));
        addSection(column, sections.factorTitle, rows);
    }
    if (sections.effectiveActions) {
        QList<QWidget *> rows;
        const QStringList shown = sections.effectiveActions->mid(0, 3);
        for (int i = 0; i < shown.size(); ++i)
            rows.append(numberedRow(i + 1, shown.at(i)));
        addSection(column, QStringLiteral("有效动作"), rows);
    }
    if (!sections.improvement.isEmpty()) {
        auto *text = textLabel(sections.improvement, bodyStyle);
        text->setLineHeight(1.6);
        addSection(column, QStringLiteral("改进建议"), {text});
    }
    // Takes up the spare height, so a short review stays at the top instead of spreading out.
    column->addStretch(1);

    auto *scroll = verticalScrollArea();
    // The area and its viewport are separate widgets, so both get the transparent palette to let
    // the dialog's background show behind the text.
    QPalette pal = scroll->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(pal);
    scroll->viewport()->setPalette(pal);
    scroll->viewport()->setAutoFillBackground(false);
    // Comes last because a scroll area expects the widget's layout to be in place by then; it also
    // takes ownership of inner.
    scroll->setWidget(inner);
    return scroll;
}

void SalesSummaryDialog::copy()
{
    const QString text = formatSalesSummaryText(m_inputs.summary, m_inputs.clientName, m_inputs.won);
    // Without text the clipboard keeps what it had and no banner appears.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    m_copied = true;
    placeBanner();
    m_banner->show();
    m_banner->raise();
    // Copying again during a fade starts it over at full opacity. stop() doesn't emit finished, so
    // onFadeFinished can't hide the banner that was just shown.
    m_fade->stop();
    m_fade->setCurrentTime(0);
    m_fade->start();
}

void SalesSummaryDialog::onFadeFinished()
{
    m_copied = false;
    m_fade->stop();
    // Back at time 0 the opacity is 1.0 again. The repaint this asks for is only queued, so the
    // banner is hidden before it could flash up.
    m_fade->setCurrentTime(0);
    if (m_banner)
        m_banner->hide();
}

QCoro::Task<> SalesSummaryDialog::generate()
{
    QPointer<SalesSummaryDialog> self(this);
    m_generating = true;
    refresh();
    // Both actions belong to the page: they run on when this dialog closes.
    auto generateAction = m_inputs.generate;
    // As locals of the coroutine these copies outlast the dialog's inputs, so an action still
    // being awaited keeps its closure.
    auto reloadAction = m_inputs.reload;
    auto doneAction = m_inputs.done;
    try {
        if (generateAction) {
            auto generating = generateAction();
            co_await generating;
        }
        // If the dialog went away during the generation, neither the reload nor the done action is
        // started.
        if (self && reloadAction) {
            auto reloading = reloadAction();
            co_await reloading;
        }
        if (self && doneAction)
            doneAction();
    } catch (...) {
        // An exception from any step skips those after it, so done runs only when generating and
        // reloading both went through. The toast needs a living dialog as its context.
        if (self) {
            ErrorToastOptions options;
            options.title = QStringLiteral("生成失败");
            showErrorToastFor(self, std::current_exception(), std::move(options));
        }
    }
    if (!self)
        co_return;
    // Placed after the try block, so a failure clears the flag too and refresh can offer the
    // button again.
    m_generating = false;
    refresh();
}

void SalesSummaryDialog::close()
{
    // Reached from two buttons and the route's dismissal; the check makes a call on a finished
    // route do nothing.
    if (m_route && !m_route->isFinished())
        m_route->finish(0);
}

void SalesSummaryDialog::placeBanner()
{
    if (!m_banner || !m_frame)
        return;
    const QSize size = m_banner->sizeHint();
    // In a frame 560 wide, a banner of 165 starts at (560 - 165) / 2 = 197. The 6 taken from 60 is
    // the room above the painted box, so the box itself begins 60 px below the frame's top.
    m_banner->setGeometry((m_frame->width() - size.width()) / 2, 60 - 6, size.width(), size.height());
}

bool SalesSummaryDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && event->type() == QEvent::Resize)
        placeBanner();
    // The resize is only observed: returning true here would keep the frame from handling it.
    return QWidget::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_sales_summary_dialog.cpp"
