/*
 * Shows one client's experience cards and deliverables, and turns a tap on a row into opening the
 * asset section for that client. The constructor parses the cards, then picks exactly one view:
 * local mode notice, busy ring, error with retry, empty hint or the list. Inputs stay fixed after
 * construction, so a change of data means a new tab. Row taps and openAssets both end in
 * openAssetSection, with the id and name that tapClientId and tapClientName find in the rows.
 */
#include "app/agent/assets/client_assets_tab.h"

#include "app/agent/assets/artifact.h"
#include "app/agent/assets/asset_views.h"
#include "app/agent/assets/experience_card.h"
#include "app/core/feature_flags.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

// Takes the client as optionals, but treats an empty string like a missing one: both reach the
// bridge as nullopt, which opens the library without a client.
void openAssetSection(std::optional<QString> id, std::optional<QString> name)
{
    // The client page is a route above the main window: leave it first, or the
    // section changes underneath it. The page (and this tab) go with the pop, so
    // the section opens on the next turn, as the section routes do.
    if (AppRouter::hasPopToRoot())
        AppRouter::popToRoot();
    // The strings are copied out before the timer is set, because the tab that supplied them may
    // be destroyed by the pop. The timer has no context object either, so the tab's destruction
    // does not cancel it.
    const QString clientId = id.value_or(QString());
    const QString clientName = name.value_or(QString());
    QTimer::singleShot(0, [clientId, clientName] {
        const DesktopShellBridge &bridge = DesktopShellBridge::instance();
        // The bridge function is a hook that may be unset; the tap then does nothing on this turn.
        if (bridge.openAssetLibrary)
            bridge.openAssetLibrary(clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId),
                                    clientName.isEmpty() ? std::nullopt : std::optional<QString>(clientName));
    });
}

QWidget *sectionHeader(const QString &title, int count, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(assetText(title, 13, 600, AssetTone::secondary, header));
    line->addWidget(assetPill(QString::number(count), AssetTone::secondary, 0.12, header));
    line->addStretch();
    return header;
}

// Builds one tappable row: icon, title of up to two lines, one line of subtitle and a chevron. The
// icon colour is passed as a pointer to an AppPalette member, not as a fixed colour, so the mark
// can look it up in the palette. The content starts without a parent and is handed to the card
// that wraps it.
QWidget *assetRow(Glyph glyph, QColor AppPalette::*role, const QString &title, const QString &subtitle,
                  std::function<void()> onTap, QWidget *parent)
{
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(IconButton::mark(glyph, 18, role, content), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new StyledLabel(title, [](const AppPalette &p) { return AppTextStyles::body(p); }, content);
    titleLabel->setWordWrap(true);
    titleLabel->setMaxLines(2);
    texts->addWidget(titleLabel);
    auto *sub = new StyledLabel(subtitle, [](const AppPalette &p) { return AppTextStyles::caption(p); }, content);
    sub->setMaxLines(1);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    line->addWidget(IconButton::mark(Glyph::chevronRight, 16, &AppPalette::textTertiary, content), 0, Qt::AlignVCenter);
    auto *card = new CorvanaCard(content, CorvanaCardVariant::interactive, std::move(onTap), false, parent);
    card->setObjectName(QStringLiteral("clientAssetRow"));
    // Screen readers get title and subtitle as one name, since the whole card is a single target.
    card->setAccessibleName(title + QStringLiteral(" · ") + subtitle);
    return card;
}

} // namespace

// Joins kind, status and creation date with dots. A missing kind or status is passed to its label
// function as an empty string, while a missing date drops its separator too, so the line never
// ends in a dangling dot.
QString clientAssetArtifactSubtitle(const Json &artifact)
{
    QString line = artifactKindLabel(json::stringAt(artifact, "kind").value_or(QString())) + QStringLiteral(" · ")
                   + artifactStatusLabel(json::stringAt(artifact, "status").value_or(QString()));
    const QString created = json::stringAt(artifact, "created_at").value_or(QString());
    if (!created.isEmpty())
        line += QStringLiteral(" · ") + formatShortDate(created);
    return line;
}

// Confidence is a fraction shown as a whole percentage, rounded half away from zero: 0.87 gives
// 87% and 0.125 gives 13%. Only drafts get a stage suffix.
QString clientAssetCardSubtitle(const ExperienceCard &card)
{
    QString line = experienceCardTypeLabel(card.cardType) + QStringLiteral(" · 置信度 ")
                   + QString::number(std::lround(card.confidence * 100)) + u'%';
    if (card.stage == u"draft")
        line += QStringLiteral(" · 草稿");
    return line;
}

ClientAssetsTab::ClientAssetsTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("ClientAssetsTab"));
    // From here on only m_cards is used for emptiness, the section count and the tap target. A
    // card that does not parse therefore counts nowhere, and one bad item does not take the others
    // down.
    for (const Json &item : m_inputs.experienceCards) {
        try {
            m_cards.push_back(ExperienceCard::fromJson(item));
        } catch (const std::exception &) {
            // The loader read these already; a card that fails here is left out.
        }
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    // Decides whether the loading and error views may take over. Rows that are already present win
    // over both, so a reload or a failed refresh keeps showing the lists.
    const bool empty = m_inputs.artifacts.empty() && m_cards.empty();
    // Tested before the data, so local mode shows the notice even if rows were passed in. Its
    // button opens the section without a client.
    if (isLocalDataMode()) {
        column->addWidget(new EmptyState(
            glyphIcon(Glyph::cloudOff), QStringLiteral("资产与经验保存在云端空间"),
            QStringLiteral("当前为本地模式：登录云端空间后，该客户的报告与实战经验会在这里展示\n截图与识别记录可在资产板块的「素材原件」查看"),
            QStringLiteral("打开资产板块"), [] { openAssetSection(std::nullopt, std::nullopt); }, this), 1);
        return;
    }
    if (m_inputs.loading && empty) {
        column->addWidget(new BusyRing(24, this), 1, Qt::AlignCenter);
        return;
    }
    if (m_inputs.errorText && empty) {
        column->addStretch();
        column->addWidget(assetText(*m_inputs.errorText, 13, 400, AssetTone::danger, this), 0, Qt::AlignHCenter);
        // The callback is copied into the button's lambda, so the lambda does not reach back into
        // the tab; an unset retry makes the button do nothing.
        auto retry = m_inputs.retry;
        column->addWidget(new CorvanaButton(QStringLiteral("重试"), [retry] {
            if (retry)
                retry();
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this), 0, Qt::AlignHCenter);
        column->addStretch();
        return;
    }
    if (empty) {
        column->addStretch();
        column->addWidget(IconButton::mark(Glyph::inventory, 40, &AppPalette::textTertiary, this), 0, Qt::AlignHCenter);
        column->addWidget(assetText(QStringLiteral("暂无关联资产与经验"), 14, 500, AssetTone::secondary, this), 0,
                          Qt::AlignHCenter);
        column->addWidget(
            assetText(QStringLiteral("通过 AI 助理生成交付物或确认经验卡后，会在这里展示"), 12, 400, AssetTone::muted, this),
            0, Qt::AlignHCenter);
        column->addStretch();
        return;
    }
    // Created without a parent because assetScroll takes it as its content further down, once the
    // rows are in.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Empty stands for none here: GCC 12 warns about optionals captured by value.
    const QString id = tapClientId().value_or(QString());
    const QString name = tapClientName().value_or(QString());
    // One handler is shared by all rows: each tap opens the same client, not something specific to
    // the row. It holds copies of the strings, so it does not depend on the tab's members.
    const std::function<void()> tap = [id, name] {
        openAssetSection(id.isEmpty() ? std::nullopt : std::optional<QString>(id),
                         name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    };
    if (!m_cards.empty()) {
        rows->addWidget(sectionHeader(QStringLiteral("经验"), int(m_cards.size()), list));
        for (const ExperienceCard &card : m_cards)
            rows->addWidget(assetRow(Glyph::sparkle, &AppPalette::info, card.summary, clientAssetCardSubtitle(card), tap, list));
    }
    if (!m_inputs.artifacts.empty()) {
        rows->addSpacing(16);
        rows->addWidget(sectionHeader(QStringLiteral("交付物"), int(m_inputs.artifacts.size()), list));
        for (const Json &artifact : m_inputs.artifacts)
            rows->addWidget(assetRow(Glyph::document, &AppPalette::accent,
                                     json::stringAt(artifact, "title").value_or(QString()),
                                     clientAssetArtifactSubtitle(artifact), tap, list));
    }
    rows->addStretch();
    column->addWidget(assetScroll(list, this), 1);
}

// Looks through the artifacts first and then the cards, skipping empty ids. With artifacts
// carrying "" and "c1" and a card carrying "c2", the result is "c1"; nullopt means no row names a
// client.
std::optional<QString> ClientAssetsTab::tapClientId() const
{
    for (const Json &a : m_inputs.artifacts) {
        const QString id = json::stringAt(a, "client_id").value_or(QString());
        if (!id.isEmpty())
            return id;
    }
    for (const ExperienceCard &c : m_cards) {
        if (c.clientId && !c.clientId->isEmpty())
            return c.clientId;
    }
    return std::nullopt;
}

// Searches in the same order as tapClientId but independently of it, so the name may come from a
// different row than the id. For cards the name is taken from the details object.
std::optional<QString> ClientAssetsTab::tapClientName() const
{
    for (const Json &a : m_inputs.artifacts) {
        const QString name = json::stringAt(a, "client_name").value_or(QString());
        if (!name.isEmpty())
            return name;
    }
    for (const ExperienceCard &c : m_cards) {
        if (!c.clientName().isEmpty())
            return c.clientName();
    }
    return std::nullopt;
}

void ClientAssetsTab::openAssets() const
{
    openAssetSection(tapClientId(), tapClientName());
}

} // namespace corvana

#include "moc_client_assets_tab.cpp"
