/*
 * Lists the files of one partner page by page, with preview, download and delete on each row.
 * Input changes and user actions lead to load or loadMore, which fetch through ArtifactRepository,
 * update m_items, m_total and the state flags, and then call rebuild to draw the whole column anew
 * from them. Each request takes a stamp of generation, partner and counter, and its answer is
 * applied only while that stamp is current. If the server's list moved between two pages, resync
 * fetches it again from the start. After every wait the code checks a QPointer to the panel before
 * it touches a member.
 */
#include "app/agent/assets/session_files_panel.h"

#include "app/agent/assets/artifact.h"
#include "app/agent/assets/artifact_repository.h"
#include "app/agent/assets/asset_views.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kFilesTag = QStringLiteral("SessionFilesPanel");
const QString kFilesLoadFailed = QStringLiteral("加载失败，请稍后重试");

// Missing text reads as an empty string, so a row can still be built from an item that lacks a
// field.
QString fileText(const Json &item, const char *key)
{
    return json::stringAt(item, key).value_or(QString());
}

// Picks the download format from the kind, with pdf as the fallback for every other kind. buildRow
// relies on this: only a file whose format is pdf can be shown as unavailable.
QString sessionFileFormat(const QString &kind)
{
    if (kind == u"report_sheet" || kind == u"clients_export")
        return QStringLiteral("excel");
    if (kind == u"report_docx")
        return QStringLiteral("docx");
    return QStringLiteral("pdf");
}

// The colour is kept as a pointer to a palette member, not as a value, so it can be looked up in
// whichever palette applies when painting.
struct SessionFileTileLook
{
    Glyph glyph;
    QColor AppPalette::*role;
};

SessionFileTileLook sessionFileTile(const QString &kind)
{
    if (kind == u"report_sheet" || kind == u"clients_export")
        return {Glyph::table, &AppPalette::success};
    if (kind == u"report_docx")
        return {Glyph::document, &AppPalette::info};
    if (kind == u"free_pdf")
        return {Glyph::article, &AppPalette::danger};
    return {Glyph::chart, &AppPalette::textSecondary};
}

// The 32-pixel tile behind a file's kind icon, in the kind colour at 12 %.
class SessionFileTile : public QWidget
{
public:
    SessionFileTile(const SessionFileTileLook &look, QWidget *parent)
        : QWidget(parent)
        , m_role(look.role)
    {
        setFixedSize(32, 32);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(IconButton::mark(look.glyph, 18, look.role, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Reads the role from the palette at each paint, so a palette change needs a repaint and
        // no new tile.
        p.setBrush(withAlpha(AppPalette::of(this).*m_role, 0.12));
        p.drawRoundedRect(rect(), 8, 8);
    }

private:
    QColor AppPalette::*m_role;
};

// A thin line between two rows, the border colour at half opacity.
class SessionFileDivider : public QWidget
{
public:
    explicit SessionFileDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), withAlpha(AppPalette::of(this).border, 0.5));
    }
};

// Turns the typed page into JSON objects, the form in which m_items is kept and in which merging
// and row building read fields by key.
std::vector<Json> sessionFileMaps(const ArtifactPage &page)
{
    std::vector<Json> out;
    out.reserve(page.items.size());
    for (const Artifact &a : page.items)
        out.push_back(a.toJson());
    return out;
}

} // namespace

SessionFilesPanel::SessionFilesPanel(QString partnerId, int refreshCounter, std::function<void(qint64)> onTotalChanged,
                                     QWidget *parent)
    : QWidget(parent)
    , m_partnerId(std::move(partnerId))
    , m_refreshCounter(refreshCounter)
    , m_onTotalChanged(std::move(onTotalChanged))
{
    setObjectName(QStringLiteral("SessionFilesPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(12, 8, 12, 8);
    m_column->setSpacing(0);
    outer->addWidget(assetScroll(m_body, this), 1);
    rebuild();
    // The task object may be dropped: a QCoro coroutine starts at once and runs on by itself.
    auto loading = load();
    Q_UNUSED(loading);
}

// Compares the new inputs with those of the last successful load, not with the previous call. If
// counter 3 was loaded and the load for 4 fails, m_lastCounter stays 3, so another call with 4
// tries again. The members are set before the comparison because load reads them through stamp.
void SessionFilesPanel::setInputs(QString partnerId, int refreshCounter)
{
    m_partnerId = std::move(partnerId);
    m_refreshCounter = refreshCounter;
    if (m_lastPartnerId == m_partnerId && m_lastCounter == m_refreshCounter)
        return;
    auto loading = load();
    Q_UNUSED(loading);
}

// Raising the generation makes every earlier stamp stale: after generation 4, the new stamp
// carries 5 and an answer stamped 4 is dropped. The inputs are copied so that the request and the
// later check use the same values.
SessionFilesPanel::LoadStamp SessionFilesPanel::stamp()
{
    LoadStamp s;
    s.generation = ++m_generation;
    s.partnerId = m_partnerId;
    s.counter = m_refreshCounter;
    return s;
}

bool SessionFilesPanel::isStale(const LoadStamp &s) const
{
    return s.generation != m_generation || s.partnerId != m_partnerId || s.counter != m_refreshCounter;
}

// Appends the items whose id is not yet present, keeping the order and the first copy. [a, b]
// merged with [b, c] gives [a, b, c].
std::vector<Json> SessionFilesPanel::mergeById(const std::vector<Json> &list, const std::vector<Json> &items)
{
    std::vector<Json> out = list;
    QSet<QString> seen;
    for (const Json &item : list)
        seen.insert(fileText(item, "id"));
    for (const Json &item : items) {
        const QString id = fileText(item, "id");
        if (seen.contains(id))
            continue;
        seen.insert(id);
        out.push_back(item);
    }
    return out;
}

QCoro::Task<> SessionFilesPanel::load()
{
    QPointer<SessionFilesPanel> self(this);
    // Each load knows whose files it asked for: an answer for another
    // partner or counter, or overtaken by a newer load, is dropped.
    const LoadStamp s = stamp();
    m_loading = true;
    // An overtaken loadMore leaves this flag alone because its generation no longer matches, so it
    // has to be reset here.
    m_loadingMore = false;
    rebuild();
    ArtifactListQuery query;
    query.limit = pageSize;
    query.partnerId = s.partnerId;
    try {
        const std::optional<ArtifactPage> page = co_await ArtifactRepository::list(query);
        if (!self || isStale(s))
            co_return;
        // A missing page counts as a failure. The last loaded inputs are not recorded then, and
        // m_items keeps its old content behind the error view.
        if (!page) {
            m_error = true;
        } else {
            m_error = false;
            m_loadMoreFailed = false;
            m_items = sessionFileMaps(*page);
            m_total = page->total;
            m_lastPartnerId = s.partnerId;
            m_lastCounter = s.counter;
        }
        m_loading = false;
        rebuild();
        // Reports the total only when a page arrived, so a failed load does not announce a stale
        // number.
        if (page && m_onTotalChanged)
            m_onTotalChanged(m_total);
    } catch (...) {
        Logger::error(QStringLiteral("会话文件列表加载失败"), kFilesTag, describeException(std::current_exception()));
        // The pointer is tested first, since isStale reads members of the panel.
        if (!self || isStale(s))
            co_return;
        m_error = true;
        m_loading = false;
        rebuild();
    }
}

// Fetches the next page behind the rows already held. It does nothing while another load runs,
// before the first page has brought rows, or once all are here, such as 45 rows of a total of 45.
QCoro::Task<> SessionFilesPanel::loadMore()
{
    if (m_loadingMore || m_loading || m_items.empty() || qint64(m_items.size()) >= m_total)
        co_return;
    QPointer<SessionFilesPanel> self(this);
    const LoadStamp s = stamp();
    m_loadingMore = true;
    m_loadMoreFailed = false;
    rebuild();
    ArtifactListQuery query;
    query.limit = pageSize;
    query.offset = int(m_items.size());
    query.partnerId = s.partnerId;
    try {
        const std::optional<ArtifactPage> page = co_await ArtifactRepository::list(query);
        if (!self)
            co_return;
        if (!isStale(s)) {
            if (!page) {
                m_loadMoreFailed = true;
            } else {
                const std::vector<Json> fresh = sessionFileMaps(*page);
                QSet<QString> known;
                for (const Json &item : m_items)
                    known.insert(fileText(item, "id"));
                // Looks for signs that the list moved since the last page. With a, b, c held of 5,
                // a file added in front makes offset 3 return c again; one deleted from the front
                // changes the total to 4 and would make offset 3 skip a file. A changed total or a
                // known id therefore rules out a plain append.
                bool shifted = page->total != m_total;
                for (const Json &item : fresh)
                    shifted |= known.contains(fileText(item, "id"));
                if (!shifted) {
                    m_items.insert(m_items.end(), fresh.begin(), fresh.end());
                    m_total = page->total;
                } else {
                    // Asks for the rows held now plus one page, so the list still grows by the
                    // page the user asked for. The result can be ignored because resync has
                    // already stored the new list or set the failure flag.
                    const bool resynced = co_await resync(int(m_items.size()) + pageSize, s);
                    Q_UNUSED(resynced);
                    if (!self)
                        co_return;
                }
            }
        }
    } catch (...) {
        Logger::error(QStringLiteral("会话文件加载更多失败"), kFilesTag, describeException(std::current_exception()));
        if (!self)
            co_return;
        if (!isStale(s))
            m_loadMoreFailed = true;
    }
    // Compares only the generation: a newer load has reset the flag itself, and a loadMore started
    // after that may have set it again for its own ring.
    if (s.generation == m_generation) {
        m_loadingMore = false;
        rebuild();
    }
}

// Reads the list again from offset 0 until it holds target rows or the total is reached. The rows
// gather in a local list, so a failed or stale run leaves m_items as it was. The stamp is the
// caller's, and taking a new one here would make loadMore look overtaken.
QCoro::Task<bool> SessionFilesPanel::resync(int target, LoadStamp s)
{
    QPointer<SessionFilesPanel> self(this);
    std::vector<Json> list;
    qint64 resyncTotal = m_total;
    while (qint64(list.size()) < target && qint64(list.size()) < resyncTotal) {
        ArtifactListQuery query;
        query.limit = pageSize;
        query.offset = int(list.size());
        query.partnerId = s.partnerId;
        const std::optional<ArtifactPage> page = co_await ArtifactRepository::list(query);
        if (!self || isStale(s))
            co_return false;
        if (!page) {
            m_loadMoreFailed = true;
            co_return false;
        }
        const size_t before = list.size();
        list = mergeById(list, sessionFileMaps(*page));
        // The limit follows the newest answer, so a list that shrinks or grows during the loop
        // moves the end of it.
        resyncTotal = page->total;
        // A page that adds no new id would leave the offset unchanged and repeat the same request
        // forever, so the loop ends with what it has.
        if (list.size() == before)
            break;
    }
    m_items = std::move(list);
    m_total = resyncTotal;
    // The owner is told here because loadMore does not report a total itself.
    if (m_onTotalChanged)
        m_onTotalChanged(resyncTotal);
    co_return true;
}

QCoro::Task<bool> SessionFilesPanel::openNow(QString id, QString format)
{
    const bool opened = co_await openArtifactFile(this, id, format, sessionFilesOpenMember());
    co_return opened;
}

// Ignores a second request for an id that is already in m_busy. The id is taken by value, as the
// coroutine outlives the click that started it.
QCoro::Task<> SessionFilesPanel::openFile(QString id, QString format)
{
    if (m_busy.contains(id))
        co_return;
    m_busy.insert(id);
    QPointer<SessionFilesPanel> self(this);
    try {
        co_await openNow(id, format);
    } catch (...) {
        Logger::error(QStringLiteral("打开会话文件失败"), kFilesTag, describeException(std::current_exception()));
    }
    // Reached after success and after a logged exception alike, so a failed open does not leave
    // the file blocked.
    if (self)
        m_busy.remove(id);
}

QCoro::Task<> SessionFilesPanel::saveFile(QString id, QString format, QString title)
{
    // One action per file: an open or a save of it waits for the other.
    return saveArtifactRendition(this, m_busy, id, id, format, title, kFilesTag, sessionFilesOpenMember(), m_savePanel);
}

// Asks first, then deletes, then loads the list again. Cancelling ends quietly, while a refused
// delete shows a toast and keeps the rows.
QCoro::Task<> SessionFilesPanel::remove(QString id)
{
    QPointer<SessionFilesPanel> self(this);
    const bool confirmed = co_await confirmAssetDelete(this, QStringLiteral("删除后不可恢复，确定要删除这个文件吗？"));
    if (!confirmed || !self)
        co_return;
    const bool ok = co_await ArtifactRepository::remove(id);
    if (!self)
        co_return;
    if (!ok) {
        assetToast(this, QStringLiteral("删除失败"), CorvanaToastType::error);
        co_return;
    }
    // Gives the owner the lower number at once, for example 11 after 12, without waiting for the
    // reload; load then reports the server's own total.
    if (m_onTotalChanged)
        m_onTotalChanged(m_total - 1);
    co_await load();
}

// Clears the column and draws one of four states, tested in this order: first load, error, empty,
// rows. The order matters, because an error must win over an empty list, or a failed first load
// would read as "no files".
void SessionFilesPanel::rebuild()
{
    clearAssetLayout(m_column);
    // The old footer belonged to the column just cleared, so its pointer must not be kept.
    m_footer = nullptr;
    QPointer<SessionFilesPanel> self(this);
    // The ring is for an empty list only; a reload with rows present keeps them on screen until
    // the answer comes.
    if (m_loading && m_items.empty()) {
        m_column->addStretch();
        m_column->addWidget(new BusyRing(24, m_body), 0, Qt::AlignCenter);
        m_column->addStretch();
        return;
    }
    if (m_error) {
        m_column->addStretch();
        auto *text = assetText(kFilesLoadFailed, 13, 400, AssetTone::secondary, m_body);
        text->setObjectName(QStringLiteral("sessionFilesError"));
        m_column->addWidget(text, 0, Qt::AlignCenter);
        m_column->addSpacing(8);
        m_column->addWidget(new CorvanaButton(QStringLiteral("重试"), [self] {
            if (!self)
                return;
            auto loading = self->load();
            Q_UNUSED(loading);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_body), 0, Qt::AlignCenter);
        m_column->addStretch();
        return;
    }
    if (m_items.empty()) {
        m_column->addStretch();
        auto *text = assetText(QStringLiteral("本会话还没有文件，试试说「把数据做成 Excel 表格」"), 13, 400,
                               AssetTone::secondary, m_body);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        m_column->addWidget(text);
        m_column->addStretch();
        return;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            m_column->addWidget(new SessionFileDivider(m_body));
        m_column->addWidget(buildRow(m_items[i]));
    }
    // With 20 rows of 45 there is a footer; with 45 of 45 there is none.
    if (qint64(m_items.size()) < m_total) {
        m_footer = buildFooter();
        m_column->addWidget(m_footer);
    }
    m_column->addStretch();
}

// Draws the end of a partial list: a ring while the next page loads, otherwise a button that calls
// loadMore. After a failure the button reads as a retry under an error text, and the rows above
// stay in place.
QWidget *SessionFilesPanel::buildFooter()
{
    QPointer<SessionFilesPanel> self(this);
    auto *footer = new QWidget(m_body);
    footer->setObjectName(QStringLiteral("sessionFilesFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    if (m_loadMoreFailed)
        column->addWidget(assetText(kFilesLoadFailed, 12, 400, AssetTone::secondary, footer), 0, Qt::AlignCenter);
    if (m_loadingMore) {
        column->addWidget(new BusyRing(18, footer), 0, Qt::AlignCenter);
    } else {
        column->addWidget(new CorvanaButton(m_loadMoreFailed ? QStringLiteral("重试") : QStringLiteral("加载更多"), [self] {
            if (!self)
                return;
            auto loading = self->loadMore();
            Q_UNUSED(loading);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, footer), 0, Qt::AlignCenter);
    }
    return footer;
}

// Builds one row from the JSON item. The strings are copied out first because the button callbacks
// capture them and may run after m_items has been replaced.
QWidget *SessionFilesPanel::buildRow(const Json &item)
{
    QPointer<SessionFilesPanel> self(this);
    const QString id = fileText(item, "id");
    const QString kind = fileText(item, "kind");
    const QString title = fileText(item, "title");
    const QString status = fileText(item, "status");
    const bool hasHtml = jsonFlag(item, "has_html");
    auto *row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("sessionFile:") + id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(10);
    line->addWidget(new SessionFileTile(sessionFileTile(kind), row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new StyledLabel(title, [](const AppPalette &p) { return textStyle(13, 600, p.textPrimary); }, row);
    name->setWordWrap(true);
    name->setMaxLines(2);
    texts->addWidget(name);
    QString subtitle = artifactKindLabel(kind);
    // A time that cannot be parsed is left out, and the subtitle is then just the kind label.
    if (const std::optional<DateTime> at = tryParseDateTime(fileText(item, "created_at")))
        subtitle += QStringLiteral(" · ") + formatRelativeTime(*at);
    auto *sub = assetText(subtitle, 11, 400, AssetTone::secondary, row);
    sub->setObjectName(QStringLiteral("sessionFileSubtitle"));
    texts->addWidget(sub);
    line->addLayout(texts, 1);

    const QString format = sessionFileFormat(kind);
    // A failed status blocks only pdf downloads. A failed report_sheet has the format excel and
    // keeps its button, while a failed free_pdf has the format pdf and loses it.
    const bool unavailable = status == u"failed" && format == u"pdf";
    // A free_pdf file gets the preview even without the has_html flag; other kinds need the flag.
    // The preview asks for the html format, whatever format the download uses.
    if (kind == u"free_pdf" || hasHtml) {
        auto *preview = new IconButton(Glyph::eye, 16, &AppPalette::textSecondary, row);
        preview->setObjectName(QStringLiteral("sessionFilePreview"));
        preview->setToolTip(QStringLiteral("预览"));
        preview->setOnTap([self, id] {
            if (!self)
                return;
            auto running = self->openFile(id, QStringLiteral("html"));
            Q_UNUSED(running);
        });
        line->addWidget(preview, 0, Qt::AlignVCenter);
    }
    // A rendition that failed to render reads muted and takes no clicks.
    auto *download = new IconButton(Glyph::save, 16, unavailable ? &AppPalette::textTertiary : &AppPalette::textSecondary, row);
    download->setObjectName(QStringLiteral("sessionFileDownload"));
    const QString label = format == u"excel"  ? QStringLiteral("下载 Excel")
                          : format == u"docx" ? QStringLiteral("下载 Word")
                                              : QStringLiteral("下载 PDF");
    if (unavailable) {
        download->setEnabled(false);
        download->setToolTip(QStringLiteral("下载 PDF（该文件渲染失败，无法下载）"));
    } else {
        download->setToolTip(label);
        download->setOnTap([self, id, format, title] {
            if (!self)
                return;
            auto running = self->saveFile(id, format, title);
            Q_UNUSED(running);
        });
    }
    line->addWidget(download, 0, Qt::AlignVCenter);
    // Offered whatever the status, so a file that failed to render can still be deleted.
    auto *remove = new IconButton(Glyph::trash, 16, &AppPalette::textSecondary, row);
    remove->setObjectName(QStringLiteral("sessionFileDelete"));
    remove->setToolTip(QStringLiteral("删除"));
    remove->setOnTap([self, id] {
        if (!self)
            return;
        auto running = self->remove(id);
        Q_UNUSED(running);
    });
    line->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

} // namespace corvana

#include "moc_session_files_panel.cpp"
