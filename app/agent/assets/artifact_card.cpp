/*
 * Shows one artifact as a card with its title, a status line and a row of buttons chosen from the
 * card's JSON. A button click starts a coroutine that saves, previews or shares the artifact
 * through the repository and the asset helpers. Saving and previewing share the m_busy flag,
 * sharing has m_sharing, and refreshButtons turns both into button states. The card may be
 * destroyed while a coroutine waits, so each one that goes on to change the card checks a QPointer
 * first.
 */
#include "app/agent/assets/artifact_card.h"

#include "app/agent/assets/artifact.h"
#include "app/agent/assets/artifact_repository.h"
#include "app/agent/assets/asset_views.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString tag = QStringLiteral("ArtifactCard");

// A status not listed here, such as "archived", is shown as its raw text, unlike in
// artifactStatusLabel.
QString statusLabel(const QString &status)
{
    if (status == u"draft")
        return QStringLiteral("草稿");
    if (status == u"rendered")
        return QStringLiteral("已就绪");
    if (status == u"failed")
        return QStringLiteral("失败");
    return status;
}

} // namespace

ArtifactCard::ArtifactCard(Json card, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_card(std::move(card))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("ArtifactCard"));
    // The JSON was moved into m_card, so it is read from there. A missing id becomes empty, which
    // keeps the rendition buttons disabled; a missing status counts as "draft".
    m_id = json::stringAt(m_card, "artifact_id").value_or(QString());
    m_title = json::stringAt(m_card, "title").value_or(QStringLiteral("销售交付物"));
    m_kind = json::stringAt(m_card, "kind").value_or(QString());
    m_status = json::stringAt(m_card, "status").value_or(QStringLiteral("draft"));
    m_file = json::stringAt(m_card, "file").value_or(QString());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(assetText(QStringLiteral("交付物 · ") + artifactKindLabel(m_kind), 12, 600, AssetTone::secondary, this));
    auto *title = new StyledLabel(m_title, [](const AppPalette &p) { return AppTextStyles::body(p); }, this);
    title->setWordWrap(true);
    column->addWidget(title);
    m_statusLabel = assetText(statusLine(), 12, 400, AssetTone::muted, this);
    column->addWidget(m_statusLabel);
    column->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // These two flags pick the buttons. A rendered "weekly_report" without a file gets preview,
    // PDF, image, share, Excel and poster; a "docx" file gets just the Word button. The close
    // button is extra in both cases.
    const bool fileKind = m_file == u"xlsx" || m_file == u"docx";
    const bool report = isReportKind(m_kind) && m_file.isEmpty();
    QPointer<ArtifactCard> self(this);
    // Captures locals by reference, so it may be used only inside this constructor. With
    // `rendition` true the button also joins the list that refreshButtons disables during a save
    // or preview; share and close stay out of it.
    auto add = [&](const QString &label, CorvanaButtonVariant variant, std::function<void()> action, bool rendition) {
        auto *b = new CorvanaButton(label, std::move(action), variant, CorvanaButtonSize::small, this);
        b->setAccessibleName(label);
        row->addWidget(b);
        m_buttons << b;
        if (rendition)
            m_renditionButtons << b;
        return b;
    };
    // Builds a click handler for one format. The handler outlives this constructor, so it holds
    // the format by value and the card through the QPointer. Dropping the returned task does not
    // cancel it: a QCoro coroutine starts when called and runs on without its handle.
    auto saving = [self](QString format) {
        return [self, format] {
            if (!self)
                return;
            auto running = self->saveAs(format);
            Q_UNUSED(running);
        };
    };
    if (!fileKind) {
        add(QStringLiteral("预览 HTML"), CorvanaButtonVariant::primary, [self] {
            if (!self)
                return;
            auto running = self->previewHtml();
            Q_UNUSED(running);
        }, true);
        add(QStringLiteral("下载 PDF"), CorvanaButtonVariant::secondary, saving(QStringLiteral("pdf")), true);
        add(QStringLiteral("下载图片"), CorvanaButtonVariant::secondary, saving(QStringLiteral("png")), true);
    }
    if (m_status == u"rendered" && m_file.isEmpty()) {
        m_shareButton = add(QStringLiteral("分享链接"), CorvanaButtonVariant::primary, [self] {
            if (!self)
                return;
            auto running = self->share();
            Q_UNUSED(running);
        }, false);
    }
    if (m_file == u"docx")
        add(QStringLiteral("下载 Word"), CorvanaButtonVariant::primary, saving(QStringLiteral("docx")), true);
    // The card names the file by suffix, "xlsx", but the download is asked for by format name,
    // "excel".
    if (m_file == u"xlsx")
        add(QStringLiteral("下载 Excel"), CorvanaButtonVariant::primary, saving(QStringLiteral("excel")), true);
    if (report) {
        add(QStringLiteral("导出 Excel"), CorvanaButtonVariant::secondary, saving(QStringLiteral("excel")), true);
        add(QStringLiteral("海报"), CorvanaButtonVariant::secondary, saving(QStringLiteral("poster")), true);
    }
    if (m_onClose) {
        add(QStringLiteral("关闭"), CorvanaButtonVariant::ghost, [self] {
            if (self && self->m_onClose)
                self->m_onClose();
        }, false);
    }
    row->addStretch();
    column->addLayout(row);
    // Applies the starting state, so a card without an id opens with its rendition buttons
    // disabled.
    refreshButtons();
}

// The accessible name is compared too because refreshButtons changes the share button's label:
// "分享链接" still finds it while it reads "生成中…". The first match in row order wins, and null means
// no such button.
CorvanaButton *ArtifactCard::button(const QString &label) const
{
    for (CorvanaButton *b : m_buttons) {
        if (b->label() == label || b->accessibleName() == label)
            return b;
    }
    return nullptr;
}

// For example, "rendered" with has_html and has_pdf true gives "状态：已就绪 · HTML 就绪 · PDF 就绪".
QString ArtifactCard::statusLine() const
{
    QString line = QStringLiteral("状态：") + statusLabel(m_status);
    if (jsonFlag(m_card, "has_html"))
        line += QStringLiteral(" · HTML 就绪");
    if (jsonFlag(m_card, "has_pdf"))
        line += QStringLiteral(" · PDF 就绪");
    if (jsonFlag(m_card, "has_png"))
        line += QStringLiteral(" · 图片就绪");
    return line;
}

// A running share does not block downloads, nor the reverse, as the two flags are applied
// separately. While sharing, "生成中…" takes precedence over the copied mark, so a repeated share
// shows progress again.
void ArtifactCard::refreshButtons()
{
    const bool usable = !m_id.isEmpty() && !m_busy;
    for (CorvanaButton *b : m_renditionButtons)
        b->setEnabled(usable);
    if (m_shareButton) {
        m_shareButton->setLabel(m_sharing ? QStringLiteral("生成中…")
                                          : m_copied ? QStringLiteral("已复制 ✓") : QStringLiteral("分享链接"));
        m_shareButton->setEnabled(!m_sharing);
        m_shareButton->setVariant(m_copied ? CorvanaButtonVariant::ghost : CorvanaButtonVariant::primary);
    }
}

QCoro::Task<> ArtifactCard::saveAs(QString format)
{
    if (m_id.isEmpty() || m_busy)
        co_return;
    QPointer<ArtifactCard> self(this);
    // Set before the first co_await, so a second click is turned away by the check above while
    // this save is waiting.
    m_busy = true;
    refreshButtons();
    // The download closure gets its own copy of the id and so never touches the card, which may be
    // gone when it runs.
    const QString id = m_id;
    ArtifactDownloadAction download = [id, format] { return ArtifactRepository::download(id, format); };
    // Calls openWithSystemApp directly, not previewHtml, which would return at once because m_busy
    // is already set. It answers false when the card no longer exists.
    ArtifactOpenAction fallback = [self, format]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool opened = co_await self->openWithSystemApp(format);
        co_return opened;
    };
    auto saving = saveArtifactToDisk(this, download, fallback, format, tag, m_title, m_panel);
    co_await saving;
    // After the wait, members may be touched only if the card still exists.
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
}

// Holds the same m_busy as saveAs, so a preview and a save cannot overlap. Whether the file opened
// is not used here.
QCoro::Task<> ArtifactCard::previewHtml()
{
    if (m_id.isEmpty() || m_busy)
        co_return;
    QPointer<ArtifactCard> self(this);
    m_busy = true;
    refreshButtons();
    auto opening = openWithSystemApp(QStringLiteral("html"));
    co_await opening;
    if (!self)
        co_return;
    m_busy = false;
    refreshButtons();
}

// Does not test m_busy, because its callers already hold it. After the wait it uses just the local
// result, so it needs no check that the card is alive.
QCoro::Task<bool> ArtifactCard::openWithSystemApp(QString format)
{
    const bool opened = co_await openArtifactFile(this, m_id, format, artifactCardOpenMember());
    co_return opened;
}

QCoro::Task<> ArtifactCard::share()
{
    if (m_sharing || m_id.isEmpty())
        co_return;
    QPointer<ArtifactCard> self(this);
    m_sharing = true;
    refreshButtons();
    // The outcome is kept in locals so that the card's existence is checked once, after the try
    // block, before any toast or member is touched.
    std::optional<ArtifactShareLink> link;
    std::optional<QString> refusal;
    bool failed = false;
    try {
        link = co_await ArtifactRepository::share(m_id);
    } catch (const ArtifactShareRejected &rejected) {
        refusal = rejected.message();
    } catch (...) {
        // Logging uses no member, so it works even if the card was destroyed during the wait.
        Logger::error(QStringLiteral("生成分享链接失败"), tag, describeException(std::current_exception()));
        failed = true;
    }
    if (!self)
        co_return;
    if (refusal) {
        assetToast(this, *refusal, CorvanaToastType::error);
    } else if (failed || !link) {
        assetToast(this, QStringLiteral("分享失败，请稍后重试"), CorvanaToastType::error);
    } else {
        // The link from the server is combined with the API base URL so that the copied text works
        // outside the app.
        QGuiApplication::clipboard()->setText(absoluteShareUrl(ApiClient::instance().baseUrl(), link->shareUrl));
        m_copied = true;
        assetToast(this, QStringLiteral("链接已复制，7 天内有效"), CorvanaToastType::info);
    }
    // Success, refusal and failure all end here, so the button is enabled again and the user can
    // retry.
    m_sharing = false;
    refreshButtons();
}

} // namespace corvana

#include "moc_artifact_card.cpp"
