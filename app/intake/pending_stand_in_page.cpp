/*
 * Draws the pending clusters as a column of cards and turns button presses into calls on a
 * PendingListState. The page hands the state a set of prompts (dialogs, toasts, warning bar,
 * count), so its questions and messages come back here as calls. Control runs in a circle: a press
 * calls the state, the state signals changed, and rebuild draws the whole list anew from the
 * state's answers. The page keeps no cluster data of its own. Loading begins at the first show,
 * and the destructor closes the state before the child objects go.
 */
#include "app/intake/pending_stand_in_page.h"

#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/deals/project_repository.h"
#include "app/intake/archive_confirm_dialog.h"
#include "app/intake/pending_list_state.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Empties a layout together with its nested layouts. Widgets go through deleteLater, because one
// of them may still be handling an event.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // Deleting a widget's item leaves the widget alone. A nested layout is its own item, so
        // this also frees it, after the recursion has emptied it.
        delete item;
    }
}

// Falls back from company to customer name to a fixed text. The texts are not trimmed here, so a
// company of blanks only still counts as a title.
QString clusterTitle(const PendingCluster &cluster)
{
    if (cluster.company && !cluster.company->isEmpty())
        return *cluster.company;
    if (cluster.customerName && !cluster.customerName->isEmpty())
        return *cluster.customerName;
    return QStringLiteral("未知公司");
}

// The summary block's text: the narrative, else the found values, else a note.
QString summaryLine(const ClusterSummary &s)
{
    if (s.summary && !s.summary->isEmpty())
        return *s.summary;
    // Absent and empty values leave no gap in the line. Company A, phone 100 and the needs x and y
    // give "公司：A，电话：100，需求：x、y"; with nothing found, the fixed note is returned.
    QStringList parts;
    const auto add = [&parts](const QString &name, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            parts.append(name + *value);
    };
    add(QStringLiteral("公司："), s.company);
    add(QStringLiteral("联系人："), s.customer);
    add(QStringLiteral("电话："), s.phone);
    if (!s.needs.isEmpty())
        parts.append(QStringLiteral("需求：") + s.needs.join(QStringLiteral("、")));
    add(QStringLiteral("金额："), s.amount);
    return parts.isEmpty() ? QStringLiteral("已提取客户信息") : parts.join(QStringLiteral("，"));
}

} // namespace

// summaryExists changes the wording only: with a summary present, the text warns that it will be
// overwritten. The answer is passed on as the dialog gave it.
QCoro::Task<bool> aiSummaryConfirmDialog(QWidget *context, bool summaryExists)
{
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("确认汇总");
    const QString title = summaryExists ? QStringLiteral("重新 AI 汇总") : QStringLiteral("AI 汇总");
    const QString message = summaryExists
                                ? QStringLiteral("将使用 AI 重新分析该聚类的截图内容，覆盖已有摘要，大约需要 10~30 秒。\n"
                                                 "汇总期间可正常使用应用，完成后会自动更新。")
                                : QStringLiteral("将使用 AI 分析该聚类的截图内容，生成客户信息和沟通摘要，大约需要 10~30 秒。\n"
                                                 "汇总期间可正常使用应用，完成后会自动更新。");
    const bool confirmed = co_await showConfirmDialog(context, message, title, options);
    co_return confirmed;
}

PendingStandInPage::PendingStandInPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PendingStandInPage"));
    // The prompts are stored in the state and may be called from a task that resumes late, so each
    // one holds a QPointer and checks it before touching the page.
    QPointer<PendingStandInPage> self(this);
    PendingListPrompts prompts;
    // A page that is gone counts as "not confirmed". After the wait only the answer is used, never
    // the page, which may have been closed while the dialog was open.
    prompts.confirmSummary = [self](bool exists) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto asking = aiSummaryConfirmDialog(self, exists);
        const bool confirmed = co_await asking;
        co_return confirmed;
    };
    // Answers nullopt when the page is gone. Client and summary arrive by value, so they can be
    // moved on into the dialog.
    prompts.archiveDialog = [self](std::optional<Client> client,
                                   ClusterSummary summary) -> QCoro::Task<std::optional<ClusterSummary>> {
        if (!self)
            co_return std::nullopt;
        auto showing = ArchiveConfirmDialog::show(self, std::move(client), std::move(summary));
        auto edited = co_await showing;
        co_return edited;
    };
    prompts.infoToast = [self](const QString &t) {
        if (self)
            showInfoToast(self, t);
    };
    prompts.successToast = [self](const QString &t) {
        if (self)
            showSuccessToast(self, t);
    };
    prompts.errorToast = [self](const QString &t) {
        if (self)
            showErrorToast(self, t);
    };
    prompts.warningBar = [self](const QString &title, const QString &message) {
        if (self)
            self->showWarningBar(title, message);
    };
    // Walks up from the page to the nearest ClientHub and reports the count there. Without such a
    // parent, or with the page gone (the loop then starts at null), the count is dropped.
    prompts.onPendingCount = [self](int count) {
        for (QWidget *w = self; w; w = w->parentWidget())
            if (auto *hub = qobject_cast<ClientHub *>(w)) {
                hub->onPendingCountChanged(count);
                return;
            }
    };
    // The state is a child of the page and is freed with it. rebuild is connected before start can
    // run, so the first change already reaches the list.
    m_state = new PendingListState(std::move(prompts), this);
    connect(m_state, &PendingListState::changed, this, &PendingStandInPage::rebuild);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 8, 0, 0);
    m_column->setSpacing(8);
    // The bars have their own holder above the scroll area. rebuild replaces only the scrolled
    // body, so a warning stays visible when the list changes.
    m_bars = new QWidget(this);
    auto *bars = new QVBoxLayout(m_bars);
    bars->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_bars);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column->addWidget(m_scroll, 1);
    rebuild();
}

PendingStandInPage::~PendingStandInPage()
{
    // Child objects are deleted only after this body has run, so m_state is still valid here.
    m_state->close();
}

void PendingStandInPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event comes each time the page becomes visible again, but the state must be started
    // once only.
    if (m_started)
        return;
    m_started = true;
    m_state->start();
}

void PendingStandInPage::showWarningBar(const QString &title, const QString &message)
{
    // A new warning takes the place of the one before, so bars do not pile up.
    clearLayout(m_bars->layout());
    m_bars->layout()->addWidget(new InlineInfoBar(title, message, InfoBarSeverity::warning, m_bars));
}

// Finds the button by the object name that clusterCard gives it. Done clusters, clusters without a
// summary and those being summarised have no such button and yield null. The pointer is good only
// until the next rebuild, which discards all cards.
CorvanaButton *PendingStandInPage::archiveButton(const QString &clusterKey) const
{
    for (auto *button : findChildren<CorvanaButton *>())
        if (button->objectName() == QStringLiteral("archive:") + clusterKey)
            return button;
    return nullptr;
}

// Builds a complete new body from the state and then swaps it in. Nothing is patched in place, so
// whatever a card shows must come from the state.
void PendingStandInPage::rebuild()
{
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 8);
    column->setSpacing(10);
    QPointer<PendingStandInPage> self(this);
    const auto &clusters = m_state->clusters();
    // The ring appears only while there is nothing to show; a reload with clusters present keeps
    // the cards on screen. An error is tested before the empty case, so a failed load is not shown
    // as "no data", and it also replaces cards already there.
    if (m_state->clustersLoading() && clusters.empty()) {
        column->addStretch(1);
        column->addWidget(new BusyRing(28, body), 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (m_state->loadError()) {
        column->addWidget(new EmptyState(glyphIcon(Glyph::cloudOff), QStringLiteral("加载失败"), *m_state->loadError(),
                                         QStringLiteral("重试"),
                                         [self] {
                                             if (self) {
                                                 // The task starts running at the call and goes on
                                                 // after this local handle is gone; the result
                                                 // reaches the page through changed.
                                                 auto loading = self->m_state->loadClusters(false);
                                                 Q_UNUSED(loading)
                                             }
                                         },
                                         body),
                          1);
    } else if (clusters.empty()) {
        column->addWidget(new EmptyState(glyphIcon(Glyph::photo), QStringLiteral("今天 · 待处理：暂无数据"),
                                         QStringLiteral("截图后会自动出现在待处理列表"), {}, {}, body),
                          1);
    } else {
        for (const auto &cluster : clusters)
            column->addWidget(clusterCard(cluster));
        column->addStretch(1);
    }
    // takeWidget must come before setWidget, which would delete the old body at once. That body
    // may hold the very button whose press led to this rebuild, so it is deleted later, from the
    // event loop. Taking it also unparents it, so archiveButton no longer finds its buttons.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(body);
    m_body = body;
}

// Builds one card: title and count, contact line, summary, actions. A done cluster turns from the
// accent to the success colour and gets no actions.
QWidget *PendingStandInPage::clusterCard(const PendingCluster &cluster)
{
    const AppPalette &palette = AppPalette::of(this);
    const auto summary = m_state->summaryFor(cluster);
    const bool done = m_state->isDone(cluster);
    const QColor tone = done ? palette.success : palette.accent;
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new GlyphMark(Glyph::company, 18, tone, inner));
    auto *title = new StyledLabel(clusterTitle(cluster),
                                  [](const AppPalette &p) { return textStyle(15, 700, p.textPrimary); }, inner);
    title->setMaxLines(1);
    head->addWidget(title, 1);
    head->addWidget(new SmallTag(QString::number(cluster.pendingCount) + QStringLiteral("张截图"),
                                 withAlpha(tone, 0.16), tone, {}, inner));
    column->addLayout(head);

    // Leaves out a customer name equal to the company in the title. Company A, customer B and
    // phone 100 give "B  ·  100"; with customer A only the phone remains, and without a phone
    // there is no line.
    QStringList second;
    const QString company = cluster.company.value_or(QString());
    const QString customer = cluster.customerName.value_or(QString());
    if (!customer.isEmpty() && (company.isEmpty() || company != customer))
        second.append(customer);
    if (cluster.phone && !cluster.phone->isEmpty())
        second.append(*cluster.phone);
    if (!second.isEmpty())
        column->addWidget(new StyledLabel(second.join(QStringLiteral("  ·  ")),
                                          [](const AppPalette &p) { return AppTextStyles::caption(p); }, inner));

    if (summary) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new GlyphMark(Glyph::sparkle, 14, tone, inner), 0, Qt::AlignTop);
        auto *text = new StyledLabel(QStringLiteral("AI 摘要：") + summaryLine(*summary),
                                     [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); }, inner);
        text->setWordWrap(true);
        text->setMaxLines(3);
        line->addWidget(text, 1);
        column->addLayout(line);
        if (summary->nextAction && !summary->nextAction->isEmpty())
            column->addWidget(new StyledLabel(QStringLiteral("→ 跟进：") + *summary->nextAction,
                                              [](const AppPalette &p) { return AppTextStyles::caption(p); }, inner));
    }

    if (!done) {
        QPointer<PendingStandInPage> self(this);
        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addStretch(1);
        const QString key = cluster.key;
        // Tested before the summary, so a cluster being summarised again shows the ring in place
        // of its edit and archive buttons.
        if (m_state->summarizingKeys().contains(key)) {
            actions->addWidget(new BusyRing(14, inner));
            actions->addWidget(new StyledLabel(QStringLiteral("汇总中..."),
                                               [](const AppPalette &p) { return AppTextStyles::caption(p); }, inner));
        } else if (!summary) {
            // The cluster is captured by value, as the press comes long after this call and the
            // list may have been reloaded by then.
            auto *button = new CorvanaButton(QStringLiteral("AI 汇总"), [self, cluster] {
                if (self) {
                    auto asking = self->m_state->requestSummary(cluster);
                    Q_UNUSED(asking)
                }
            }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, inner);
            button->setIcon(glyphIcon(Glyph::sparkle));
            button->setObjectName(QStringLiteral("summarize:") + key);
            actions->addWidget(button);
        } else {
            // A copy for both handlers, so editing and archiving open with the summary that the
            // card shows.
            const ClusterSummary s = *summary;
            auto *edit = new TextButton(QStringLiteral("编辑信息"), [self, cluster, s] {
                if (self) {
                    auto opening = self->m_state->openArchive(cluster, s);
                    Q_UNUSED(opening)
                }
            }, inner);
            edit->setIcon(glyphIcon(Glyph::edit));
            actions->addWidget(edit);
            auto *archive = new CorvanaButton(QStringLiteral("确认归档"), {}, CorvanaButtonVariant::success,
                                              CorvanaButtonSize::small, inner);
            archive->setIcon(glyphIcon(Glyph::check));
            archive->setObjectName(QStringLiteral("archive:") + key);
            // While this cluster is being archived, the button stays in place but gets no press
            // handler, so it cannot start a second archive.
            if (!m_state->archivingKeys().contains(key))
                archive->setOnPressed([self, cluster, s] {
                    if (self) {
                        auto opening = self->m_state->openArchive(cluster, s);
                        Q_UNUSED(opening)
                    }
                });
            actions->addWidget(archive);
        }
        column->addLayout(actions);
    }
    // m_body is still the previous body here. Adding the card to the new column in rebuild moves
    // it to the new body before the old one is dropped.
    auto *card = new CorvanaCard(inner, CorvanaCardVariant::defaultCard, {}, false, m_body);
    card->setInnerSpace(QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("cluster:") + cluster.key);
    return card;
}

} // namespace corvana
