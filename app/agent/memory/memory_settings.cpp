/*
 * Draws the AI memory settings page: counts per category, one category as a list or a day-by-day
 * timeline, the memories kept on this device, and a dialog that copies or saves a JSON export. The
 * page object holds the loaded lists and view flags; loading, deleting and switching change that
 * state and then call rebuild(), which throws away the widgets and builds them again from it. Row
 * buttons call back into the page, which confirms, deletes and reloads. Coroutines hold a QPointer
 * to their widget and check it after an await, because the user can close the page meanwhile.
 */
#include "app/agent/memory/memory_settings.h"

#include "app/agent/assets/asset_views.h"
#include "app/agent/memory/local_memory_store.h"
#include "app/agent/memory/memory_api.h"
#include "app/agent/memory/memory_views.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

const QString kSettingsTag = QStringLiteral("MemorySettings");
// This counter colour is fixed, so it stays the same in every palette, unlike the other two
// counters, which read theirs from the palette.
const QColor kPreferenceViolet(0x8B, 0x5C, 0xF6);

// The numbering 0, 1, anything else has to match shown(), the slots of counts() and the chips made
// in buildCategoryBar(). Reordering one of them alone would put a label over another category's
// memories.
QString settingsCategoryLabel(int category)
{
    return category == 0 ? QStringLiteral("偏好") : category == 1 ? QStringLiteral("决策") : QStringLiteral("实体");
}

// Returns a pointer to a palette member, not a colour, so the badge can look the actual colour up
// in the current palette whenever it paints.
QColor AppPalette::*confidenceRole(double confidence)
{
    // Both bounds are inclusive and tested from the top: 0.8 gives success, 0.79 falls through to
    // warning, 0.5 is still warning and 0.49 is danger.
    if (confidence >= 0.8)
        return &AppPalette::success;
    if (confidence >= 0.5)
        return &AppPalette::warning;
    return &AppPalette::danger;
}

// The confidence badge: the percentage on a 10 % tint of its colour.
class MemoryConfidenceBadge : public QWidget
{
public:
    MemoryConfidenceBadge(double confidence, QWidget *parent)
        : QWidget(parent)
        , m_text(memoryConfidenceText(confidence))
        , m_role(confidenceRole(confidence))
    {
        setFixedSize(36, 36);
        setAccessibleName(m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The member pointer picked in the constructor is applied to the palette in force now, so
        // a repaint after a palette change uses the new colour.
        const QColor color = AppPalette::of(this).*m_role;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.1));
        p.drawRoundedRect(rect(), 8, 8);
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor AppPalette::*m_role;
};

// A tinted counter of the overview: 10 % fill, 30 % border of its colour.
class MemoryCounter : public QWidget
{
public:
    MemoryCounter(Glyph glyph, const QString &label, int count, std::function<QColor(const AppPalette &)> color,
                  QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        // From here on the code must use m_color, since the color parameter has been moved from
        // and may be empty.
        setObjectName(QStringLiteral("memoryCounter"));
        setAccessibleName(label + QLatin1Char(' ') + QString::number(count));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 12, 6);
        row->setSpacing(6);
        auto *icon = new IconButton(glyph, 14, &AppPalette::textSecondary, this);
        icon->setFixedColors(m_color(AppPalette::of(parent)), Qt::transparent);
        // The icon is decoration only; disabled, it does not react to clicks as a button would.
        icon->setEnabled(false);
        row->addWidget(icon);
        // A local copy is captured because naming m_color in the lambda would capture this
        // instead, and tie the label's style function to the counter's lifetime.
        const auto colorFn = m_color;
        row->addWidget(new StyledLabel(label + QLatin1Char(' ') + QString::number(count),
                                       [colorFn](const AppPalette &p) { return textStyle(12, 600, colorFn(p)); }, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor color = m_color(AppPalette::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(color, 0.3), 1));
        p.setBrush(withAlpha(color, 0.1));
        // The outline is one pixel wide and centred on its path, so the path is moved in by half a
        // pixel to keep the whole stroke inside the widget. For a 100 by 30 counter it runs from
        // 0.5 to 99.5 across and 0.5 to 29.5 down.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::function<QColor(const AppPalette &)> m_color;
};

class MemoryDivider : public QWidget
{
public:
    explicit MemoryDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), withAlpha(AppPalette::of(this).border, 0.6));
    }
};

// Builds one cloud memory row, used by both the plain list and the timeline. Nothing in the
// finished row refers back to m, so the vector it came from may be replaced or destroyed while the
// row is on screen.
QWidget *cloudMemoryRow(const CloudMemory &m, std::function<void(const QString &)> onDelete, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("cloudMemory:") + m.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(10);
    line->addWidget(new MemoryConfidenceBadge(m.confidence, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The key stands in as the title only when there is no value at all; a value that is present
    // but empty is still used.
    auto *title = new StyledLabel(m.value.value_or(m.key), [](const AppPalette &p) { return textStyle(13, 500, p.textPrimary); },
                                  row);
    title->setWordWrap(true);
    title->setMaxLines(2);
    texts->addWidget(title);
    auto *sub = assetText(memorySubtitle(m), 11, 400, AssetTone::muted, row);
    sub->setObjectName(QStringLiteral("memorySubtitle"));
    sub->setMaxLines(1);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    auto *remove = new IconButton(Glyph::trash, 16, &AppPalette::textSecondary, row);
    remove->setToolTip(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("cloudMemoryDelete"));
    // The id is copied for the tap handler, which runs long after the reference m may have gone.
    const QString id = m.id;
    remove->setOnTap([onDelete, id] { onDelete(id); });
    line->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

QWidget *memoryCard(QWidget *content, QWidget *parent)
{
    auto *card = new CorvanaCard(content, CorvanaCardVariant::defaultCard, {}, false, parent);
    return card;
}

} // namespace

// Collects the parts that exist and joins them at the end, so a missing part leaves no stray
// separator. With key "tone", value "brief", source "manual" and a creation time on 7 March local
// time, the result is "tone · 手动 · 3/7".
QString memorySubtitle(const CloudMemory &m)
{
    QStringList parts;
    if (!m.key.isEmpty() && m.key != m.value.value_or(QString()))
        parts << m.key;
    // The source is looked up only when the metadata is a JSON object. A missing source, or one
    // other than the two below, adds no part.
    const std::optional<QString> source = m.metadata.is_object() ? json::stringAt(m.metadata, "source") : std::nullopt;
    if (source == u"agent_tool")
        parts << QStringLiteral("对话记录");
    else if (source == u"manual")
        parts << QStringLiteral("手动");
    if (!m.createdAt.isEmpty()) {
        if (const std::optional<DateTime> at = tryParseDateTime(m.createdAt)) {
            // The day is taken after conversion to local time, so a memory made late in the
            // evening in UTC can show the next day's date further east.
            const QDate day = at->toLocal().date();
            parts << QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day());
        } else {
            // A timestamp that cannot be parsed still shows something: its first ten characters,
            // or all of it when shorter.
            parts << m.createdAt.left(10);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

// In the format, MM is the month and mm the minutes, and HH is the 24-hour clock. 7 March 2025 at
// 14:05 gives "corvana-memories-20250307-1405.json". The time is formatted in whatever zone now
// carries; saveToFile() passes the current local time.
QString memoryExportFileName(const QDateTime &now)
{
    return QStringLiteral("corvana-memories-") + now.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".json");
}

// The suffix test is case-sensitive: "a.json" is kept, "a" becomes "a.json" and "a.JSON" becomes
// "a.JSON.json".
QString memoryExportPath(const QString &picked)
{
    return picked.endsWith(QStringLiteral(".json")) ? picked : picked + QStringLiteral(".json");
}

QString memoryExportText(const MemoryExport &exported)
{
    // Starting from an explicit array makes an empty category come out as [] and not as null.
    const auto list = [](const std::vector<CloudMemory> &memories) {
        Json out = Json::array();
        for (const CloudMemory &m : memories)
            out.push_back(m.toJson());
        return out;
    };
    Json root = Json::object();
    root["preferences"] = list(exported.preferences);
    root["decisions"] = list(exported.decisions);
    root["entities"] = list(exported.entities);
    return QString::fromStdString(root.dump(2));
}

// ---------------------------------------------------------------- timeline

MemoryTimeline::MemoryTimeline(std::vector<CloudMemory> memories, std::function<void(const QString &)> onDelete,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MemoryTimeline"));
    // Timestamps are compared as text, which matches time order as long as they share one format
    // and zone. The sort is stable, so memories with equal timestamps keep the order they arrived
    // in.
    std::stable_sort(memories.begin(), memories.end(),
                     [](const CloudMemory &a, const CloudMemory &b) { return a.createdAt > b.createdAt; });
    // The groups hold pointers into memories, the constructor's own copy. They stay valid because
    // the vector is sorted before this and not changed afterwards, and they are not used once the
    // constructor returns.
    std::vector<std::pair<QString, std::vector<const CloudMemory *>>> grouped;
    for (const CloudMemory &m : memories) {
        const QString label = formatRelativeDay(m.createdAt);
        // All groups are searched, not just the last, so a label appears once even if its memories
        // are not next to each other. Groups keep the order in which their labels first turn up,
        // which after the sort puts the newest first.
        auto it = std::find_if(grouped.begin(), grouped.end(), [&label](const auto &g) { return g.first == label; });
        if (it == grouped.end())
            grouped.push_back({label, {&m}});
        else
            it->second.push_back(&m);
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(assetText(QStringLiteral("时间线 (") + QString::number(memories.size()) + QLatin1Char(')'), 14, 600,
                                AssetTone::primary, content));
    for (const auto &[label, list] : grouped) {
        QStringList ids;
        column->addSpacing(6);
        auto *day = assetText(label, 12, 600, AssetTone::secondary, content);
        day->setObjectName(QStringLiteral("timelineDay"));
        column->addWidget(day);
        for (const CloudMemory *m : list) {
            ids << m->id;
            column->addWidget(cloudMemoryRow(*m, onDelete, content));
        }
        // Ids are recorded in the same loop that adds the rows, so groups() mirrors what is on
        // screen.
        m_groups.push_back({label, ids});
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(memoryCard(content, this));
}

// ---------------------------------------------------------------- local card

LocalMemoriesCard::LocalMemoriesCard(const std::vector<LocalMemory> &memories,
                                     std::function<void(const LocalMemory &)> onDelete, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LocalMemoriesCard"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(IconButton::mark(Glyph::phone, 16, &AppPalette::textSecondary, content));
    // The title counts the whole list, not the rows: with 73 memories it says 73 while 50 rows
    // follow.
    auto *title = assetText(QStringLiteral("本机记忆 (") + QString::number(memories.size()) + QLatin1Char(')'), 14, 600,
                            AssetTone::primary, content);
    title->setObjectName(QStringLiteral("localMemoriesTitle"));
    header->addWidget(title);
    header->addStretch();
    column->addLayout(header);
    auto *note = assetText(QStringLiteral("本地模式对话中保存的记忆，仅存储在本设备（BYOK 隐私边界，不上云）"), 11, 400,
                           AssetTone::muted, content);
    note->setWordWrap(true);
    column->addWidget(note);
    // Rows are the first ones in the order given, as nothing is sorted here. An empty list gives
    // zero rows, though the page does not create the card in that case.
    const int shown = std::min<int>(shownAtMost, int(memories.size()));
    for (int i = 0; i < shown; ++i) {
        const LocalMemory &m = memories[size_t(i)];
        if (i > 0)
            column->addWidget(new MemoryDivider(content));
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("localMemory:") + m.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(10);
        // A preference and any category not named here share the star.
        const Glyph glyph = m.category == u"decision" ? Glyph::history : m.category == u"entity" ? Glyph::person : Glyph::star;
        line->addWidget(IconButton::mark(glyph, 16, &AppPalette::textSecondary, row), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *value = new StyledLabel(m.value, [](const AppPalette &p) { return textStyle(13, 500, p.textPrimary); }, row);
        value->setWordWrap(true);
        value->setMaxLines(2);
        texts->addWidget(value);
        auto *sub = assetText(memoryCategoryLabel(m.category) + QStringLiteral(" · ") + m.key, 11, 400, AssetTone::muted, row);
        sub->setMaxLines(1);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        auto *remove = new IconButton(Glyph::trash, 16, &AppPalette::textSecondary, row);
        remove->setObjectName(QStringLiteral("localMemoryDelete"));
        remove->setToolTip(QStringLiteral("删除本机记忆"));
        // The whole memory is copied into the handler, because m refers to the page's own list,
        // which is replaced when local memories are reloaded.
        remove->setOnTap([onDelete, m] { onDelete(m); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
        // Counted as rows are added, so rowCount() never exceeds shownAtMost.
        ++m_rows;
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(memoryCard(content, this));
}

// ---------------------------------------------------------------- export dialog

MemoryExportDialog::MemoryExportDialog(QString text, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("MemoryExportDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *view = new QPlainTextEdit(m_text, this);
    view->setObjectName(QStringLiteral("memoryExportText"));
    view->setReadOnly(true);
    // This has to follow setReadOnly(), which sets the interaction flags itself and would
    // overwrite these. Selecting by mouse or keyboard is what the failed-copy toast asks the user
    // to fall back on.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    view->setFont(mono);
    view->setFixedSize(500, 400);
    const AppPalette &p = AppPalette::of(parent ? parent : this);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(p.surfaceRaised.name(), p.textPrimary.name(), p.border.name()));
    column->addWidget(view, 0, Qt::AlignHCenter);
}

// An injected writer takes precedence and its return value decides the outcome. Without one, the
// system clipboard is used; setText() reports nothing, so having a clipboard object counts as
// success.
void MemoryExportDialog::copyToClipboard()
{
    bool ok = false;
    try {
        if (m_clipboard) {
            ok = m_clipboard(m_text);
        } else if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(m_text);
            ok = true;
        }
    } catch (...) {
        // An exception from the writer is treated like a plain failure, so the user gets the same
        // toast and nothing escapes into the button handler.
        ok = false;
    }
    if (ok) {
        assetToast(this, QStringLiteral("已复制到剪贴板"), CorvanaToastType::success);
        return;
    }
    Logger::error(QStringLiteral("复制记忆导出结果失败"), kSettingsTag, QStringLiteral("clipboard unavailable"));
    assetToast(this, QStringLiteral("复制失败，请手动选中复制"), CorvanaToastType::error);
}

// There is no co_await inside, so the work, including the file picker, runs to its end before
// control returns to the button handler.
QCoro::Task<> MemoryExportDialog::saveToFile()
{
    // Ignores a second request while one is running, for example another click while the picker is
    // open.
    if (m_saving)
        co_return;
    m_saving = true;
    if (m_save)
        m_save->setLoading(true);
    // The dialog may be closed while the picker is up, so later steps that touch its widgets check
    // this pointer first.
    QPointer<MemoryExportDialog> self(this);
    try {
        FilePickerRequest request;
        request.purpose = QStringLiteral("memory_export");
        request.nameFilter = QStringLiteral("JSON (*.json)");
        const QString start = filePickerStartFolder(request.purpose) + QLatin1Char('/')
                              + memoryExportFileName(QDateTime::currentDateTime());
        const QString picked = pickFileToSave(this, request, start);
        // An empty path means no file was chosen. That is not an error: no toast is shown and the
        // code goes straight to resetting the saving state.
        if (!picked.isEmpty()) {
            const QString path = memoryExportPath(picked);
            // Written beside and moved into place: a failed write keeps the earlier file whole.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                throw FormatError((QStringLiteral("cannot open ") + path + QStringLiteral(": ") + file.errorString()).toStdString());
            const QByteArray bytes = m_text.toUtf8();
            // A short write counts as a failure too. The target file is only replaced by commit(),
            // so throwing before that leaves it as it was.
            if (file.write(bytes) != bytes.size() || !file.commit())
                throw FormatError((QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString()).toStdString());
            // The folder is remembered only once the file has been written, so a failed save does
            // not change where the next picker starts.
            rememberFilePickerFolder(request.purpose, path);
            if (self && isVisible()) {
                ToastOptions options;
                options.type = CorvanaToastType::success;
                options.description = path;
                showToast(this, QStringLiteral("已保存"), options);
            }
        }
    } catch (...) {
        Logger::error(QStringLiteral("保存记忆导出文件失败"), kSettingsTag, describeException(std::current_exception()));
        if (self)
            assetToast(this, QStringLiteral("保存失败，请重试"), CorvanaToastType::error);
    }
    // Reached after success, cancelling and failure alike. If any of these paths skipped it,
    // m_saving would stay true and every later save would be ignored.
    if (self) {
        m_saving = false;
        if (m_save)
            m_save->setLoading(false);
    }
}

// Puts the export widget and its three buttons into a dialog route and waits until that route is
// finished. The button handlers hold QPointers, so one that fires after the dialog has gone does
// nothing.
QCoro::Task<> MemoryExportDialog::present(QWidget *context, QString text, ClipboardWrite clipboard)
{
    QPointer<DialogRoute> route = new DialogRoute(context);
    auto *body = new MemoryExportDialog(std::move(text), context);
    body->setClipboardWrite(std::move(clipboard));
    QPointer<MemoryExportDialog> dialog(body);
    auto *copy = new CorvanaButton(QStringLiteral("复制到剪贴板"), [dialog] {
        if (dialog)
            dialog->copyToClipboard();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    copy->setObjectName(QStringLiteral("memoryExportCopy"));
    auto *save = new CorvanaButton(QStringLiteral("保存为 JSON 文件"), [dialog] {
        if (!dialog)
            return;
        // The task handle is dropped on purpose; nobody waits for the result, as saveToFile()
        // reports it by toast.
        auto saving = dialog->saveToFile();
        Q_UNUSED(saving);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    save->setObjectName(QStringLiteral("memoryExportSave"));
    // Gives saveToFile() the button on which to show its loading state. An export widget made
    // without present() has none, hence the null checks there.
    body->m_save = save;
    auto *close = new CorvanaButton(QStringLiteral("关闭"), [route] {
        if (route)
            route->finish(0);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    close->setObjectName(QStringLiteral("memoryExportClose"));
    DialogFrame::Options options;
    options.title = QStringLiteral("记忆导出");
    options.content = body;
    options.actions = {copy, save, close};
    options.width = 560;
    options.onClose = [route] {
        if (route)
            route->finish(0);
    };
    route->setContent(new DialogFrame(options));
    // The close button, the frame's own close and a dismissal all finish the route with 0. The
    // value is not read; finishing is what lets the await below resume.
    route->setOnDismiss([route] {
        if (route)
            route->finish(0);
    });
    route->present();
    co_await route->answer();
}

// ---------------------------------------------------------------- page

MemorySettings::MemorySettings(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MemorySettings"));
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(24, 16, 24, 24);
    m_column->setSpacing(12);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(assetScroll(m_content, this), 1);
    // m_loading starts as true, so this first pass draws the busy ring. The column layout has to
    // exist by now, since rebuild() fills it.
    rebuild();
    // The coroutine runs at once up to its first await. In local data mode it has none, so the
    // page is already filled when the constructor returns.
    auto loading = load();
    Q_UNUSED(loading);
}

// Returns a reference to a member list, valid only until the next load() replaces its contents.
// Any category other than 0 or 1 selects the entities.
const std::vector<CloudMemory> &MemorySettings::shown() const
{
    return m_category == 0 ? m_preferences : m_category == 1 ? m_decisions : m_entities;
}

// The result has three entries in every case, which buildOverview() relies on when it reads n[0]
// to n[2]. In local data mode it counts the device's memories, and one with an unknown category is
// left out.
std::vector<int> MemorySettings::counts() const
{
    if (isLocalDataMode()) {
        std::vector<int> out{0, 0, 0};
        for (const LocalMemory &m : m_local) {
            if (m.category == u"preference")
                ++out[0];
            else if (m.category == u"decision")
                ++out[1];
            else if (m.category == u"entity")
                ++out[2];
        }
        return out;
    }
    return {int(m_preferences.size()), int(m_decisions.size()), int(m_entities.size())};
}

// No request is needed, because load() fetches all three categories together; switching only
// redraws.
void MemorySettings::setCategory(int category)
{
    m_category = category;
    rebuild();
}

void MemorySettings::setTimeline(bool on)
{
    m_timeline = on;
    rebuild();
}

QCoro::Task<> MemorySettings::load()
{
    QPointer<MemorySettings> self(this);
    // Each load takes a new number and so makes older ones stale. If load 1 is still waiting when
    // a delete starts load 2, load 1 resumes, finds 1 against 2 and returns without touching the
    // page.
    const quint64 g = ++m_generation;
    m_loading = true;
    m_error.reset();
    rebuild();
    // The pointer is tested first, since reading m_generation through it is only possible while
    // the page exists.
    const auto gone = [self, g] { return !self || g != self->m_generation; };
    try {
        if (isLocalDataMode()) {
            // Local data mode makes no cloud request. The cloud lists are emptied so that memories
            // loaded earlier in the other mode do not stay on screen.
            m_local = LocalMemoryStore::list();
            m_preferences.clear();
            m_decisions.clear();
            m_entities.clear();
            m_loading = false;
            rebuild();
            co_return;
        }
        // All three calls are created before the first await, so they can be under way together
        // instead of one after another.
        auto preferencesCall = MemoryApi::listPreferences(100);
        auto decisionsCall = MemoryApi::listDecisions(100);
        auto allCall = MemoryApi::listAll(200);
        std::optional<std::vector<CloudMemory>> preferences = co_await preferencesCall;
        std::optional<std::vector<CloudMemory>> decisions = co_await decisionsCall;
        std::optional<std::vector<CloudMemory>> all = co_await allCall;
        // One check after the three awaits is enough, because no member of the page is touched
        // between them.
        if (gone())
            co_return;
        std::vector<LocalMemory> local = LocalMemoryStore::list();
        // One missing result fails the whole load, so the page never mixes new lists with old
        // ones. The members are assigned only after this point.
        if (!preferences || !decisions || !all) {
            m_loading = false;
            m_error = QStringLiteral("加载记忆失败，请重试");
            rebuild();
            co_return;
        }
        m_preferences = std::move(*preferences);
        m_decisions = std::move(*decisions);
        // Entities have no call of their own here; they are picked out of the general listing. If
        // that returns 200 memories of which 30 are entities, 30 are kept and the rest are
        // dropped.
        m_entities.clear();
        for (CloudMemory &m : *all)
            if (m.category == u"entity")
                m_entities.push_back(std::move(m));
        m_local = std::move(local);
        m_loading = false;
        rebuild();
    } catch (...) {
        Logger::error(QStringLiteral("加载记忆失败"), kSettingsTag, describeException(std::current_exception()));
        // A stale load still logs its error but must not put an error screen over the newer load's
        // result.
        if (gone())
            co_return;
        m_loading = false;
        m_error = QStringLiteral("加载记忆失败，请重试");
        rebuild();
    }
}

// The id is taken by value because the coroutine outlives the caller's reference; its own copy
// survives the awaits.
QCoro::Task<> MemorySettings::deleteCloudMemory(QString id)
{
    QPointer<MemorySettings> self(this);
    const bool confirmed = co_await confirmAssetDelete(this, QStringLiteral("确定要删除这条记忆吗？删除后 Agent 将不再记住此信息。"));
    // The page may have been closed while the question was open, and then nothing is deleted, even
    // if the answer was yes.
    if (!confirmed || !self)
        co_return;
    const bool ok = co_await MemoryApi::remove(id);
    if (!self)
        co_return;
    if (!ok) {
        assetToast(this, QStringLiteral("删除失败"), CorvanaToastType::error);
        co_return;
    }
    assetToast(this, QStringLiteral("已删除"), CorvanaToastType::success);
    // The whole page is loaded again, so the counts, list and timeline all follow from the
    // server's answer and not from a local edit.
    co_await load();
}

// Works like deleteCloudMemory(), but the store answers directly, so there is no second await and
// no need to check the page again after the removal.
QCoro::Task<> MemorySettings::deleteLocalMemory(LocalMemory memory)
{
    QPointer<MemorySettings> self(this);
    const bool confirmed = co_await confirmAssetDelete(this, QStringLiteral("确定要删除这条本机记忆吗？删除后 Agent 将不再记住此信息。"));
    if (!confirmed || !self)
        co_return;
    try {
        const bool ok = LocalMemoryStore::remove(memory.id);
        if (ok)
            assetToast(this, QStringLiteral("已删除"), CorvanaToastType::success);
        else
            assetToast(this, QStringLiteral("该条记忆已不存在"), CorvanaToastType::info);
        // Also runs when the memory was already gone, which clears the outdated row from the card.
        reloadLocalMemories();
    } catch (...) {
        Logger::error(QStringLiteral("删除本机记忆失败"), kSettingsTag, describeException(std::current_exception()));
        assetToast(this, QStringLiteral("删除失败"), CorvanaToastType::error);
    }
}

// Refreshes only the device's memories, without the busy ring or a cloud request. If reading
// fails, m_local and the widgets stay as they were.
void MemorySettings::reloadLocalMemories()
{
    try {
        m_local = LocalMemoryStore::list();
    } catch (...) {
        Logger::error(QStringLiteral("加载本机记忆失败"), kSettingsTag, describeException(std::current_exception()));
        return;
    }
    rebuild();
}

QCoro::Task<> MemorySettings::exportAll()
{
    // The export comes from the cloud API, so local data mode stops here with a notice before any
    // request is made.
    if (isLocalDataMode()) {
        showWarningToast(this, QStringLiteral("离线模式暂不支持导出云端记忆"));
        co_return;
    }
    QPointer<MemorySettings> self(this);
    // Declared outside the try block so that the dialog is shown after it; an error in the dialog
    // is then not reported as a failed export.
    std::optional<QString> text;
    try {
        const std::optional<MemoryExport> exported = co_await MemoryApi::exportAll();
        if (!self)
            co_return;
        if (!exported) {
            if (isVisible()) {
                ToastOptions options;
                options.type = CorvanaToastType::error;
                options.description = QStringLiteral("请检查网络后重试");
                showToast(this, QStringLiteral("导出失败"), options);
            }
            co_return;
        }
        text = memoryExportText(*exported);
    } catch (...) {
        Logger::error(QStringLiteral("导出记忆失败"), kSettingsTag, describeException(std::current_exception()));
        if (self)
            assetToast(this, QStringLiteral("导出失败"), CorvanaToastType::error);
        co_return;
    }
    // The text is set whenever this line is reached, since every path without it has returned
    // above. Nothing of the page is used after the await, so no further check is needed.
    co_await MemoryExportDialog::present(this, *text, m_clipboard);
}

// Draws exactly one of three states: loading, error or content. Loading is tested first, so
// changing category or view during a load keeps the ring, and the choice shows once the load ends.
void MemorySettings::rebuild()
{
    clearAssetLayout(m_column);
    QPointer<MemorySettings> self(this);
    if (m_loading) {
        m_column->addStretch();
        m_column->addWidget(new BusyRing(28, m_content), 0, Qt::AlignCenter);
        m_column->addStretch();
        return;
    }
    if (m_error) {
        auto *error = new EmptyState(glyphIcon(Glyph::cloudOff), QStringLiteral("加载失败"), *m_error, QStringLiteral("重试"),
                                     [self] {
                                         if (!self)
                                             return;
                                         auto loading = self->load();
                                         Q_UNUSED(loading);
                                     }, m_content);
        error->setObjectName(QStringLiteral("memorySettingsError"));
        m_column->addWidget(error, 1);
        return;
    }
    m_column->addWidget(buildOverview(m_content));
    m_column->addWidget(buildCategoryBar(m_content));
    m_column->addWidget(buildCategoryContent(m_content));
    // Does not depend on the data mode: memories on the device are listed below cloud ones too.
    if (!m_local.empty()) {
        m_column->addWidget(new LocalMemoriesCard(m_local, [self](const LocalMemory &m) {
            if (!self)
                return;
            auto deleting = self->deleteLocalMemory(m);
            Q_UNUSED(deleting);
        }, m_content));
    }
    m_column->addStretch();
}

QWidget *MemorySettings::buildOverview(QWidget *parent)
{
    QPointer<MemorySettings> self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(assetText(QStringLiteral("记忆概览"), 15, 600, AssetTone::primary, content));
    header->addStretch();
    auto *exportButton = new CorvanaButton(QStringLiteral("导出全部"), [self] {
        if (!self)
            return;
        auto exporting = self->exportAll();
        Q_UNUSED(exporting);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, content);
    exportButton->setObjectName(QStringLiteral("memoryExportAll"));
    header->addWidget(exportButton);
    column->addLayout(header);
    const std::vector<int> n = counts();
    auto *counters = new QHBoxLayout;
    counters->setSpacing(8);
    counters->addWidget(new MemoryCounter(Glyph::star, QStringLiteral("偏好"), n[0],
                                          [](const AppPalette &) { return kPreferenceViolet; }, content));
    counters->addWidget(new MemoryCounter(Glyph::history, QStringLiteral("决策"), n[1],
                                          [](const AppPalette &p) { return p.info; }, content));
    counters->addWidget(new MemoryCounter(Glyph::person, QStringLiteral("实体"), n[2],
                                          [](const AppPalette &p) { return p.success; }, content));
    // The total is the sum of the three counters. Cloud lists of 4, 2 and 1 give 7, whatever is
    // stored on the device.
    auto *total = assetText(QStringLiteral("共 ") + QString::number(n[0] + n[1] + n[2]) + QStringLiteral(" 条"), 12, 500,
                            AssetTone::secondary, content);
    total->setObjectName(QStringLiteral("memoryTotal"));
    counters->addWidget(total);
    counters->addStretch();
    column->addLayout(counters);
    const bool local = isLocalDataMode();
    auto *note = assetText(local ? QStringLiteral("本地模式：仅统计本机记忆（不上云）。对话中保存的记忆经你确认后记录，可随时删除")
                                 : QStringLiteral("Agent 在对话中经你确认后记录偏好和决策（可在确认卡上拒绝或事后撤销）"),
                           11, 400, AssetTone::muted, content);
    note->setWordWrap(true);
    column->addWidget(note);
    // Only needed in cloud mode, where device memories are not part of the total. In local data
    // mode they are what the counters already show.
    if (!local && !m_local.empty()) {
        auto *extra = assetText(QStringLiteral("另有本机记忆 ") + QString::number(m_local.size())
                                    + QStringLiteral(" 条（不上云，见下方卡片）"),
                                11, 400, AssetTone::muted, content);
        extra->setObjectName(QStringLiteral("memoryLocalExtra"));
        column->addWidget(extra);
    }
    return memoryCard(content, parent);
}

QWidget *MemorySettings::buildCategoryBar(QWidget *parent)
{
    QPointer<MemorySettings> self(this);
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        // The loop index is itself the category number passed to setCategory(), so exactly one
        // chip is selected while m_category lies between 0 and 2.
        auto *chip = new MemoryChip(settingsCategoryLabel(i), m_category == i, true, [self, i] {
            if (self)
                self->setCategory(i);
        }, bar);
        chip->setObjectName(QStringLiteral("memoryCategory%1").arg(i));
        row->addWidget(chip);
    }
    row->addStretch();
    auto *timeline = new MemoryChip(QStringLiteral("时间线"), m_timeline, true, [self] {
        // The flag is read when the chip is tapped, not when it is built. It is independent of the
        // category, so switching category keeps the timeline on.
        if (self)
            self->setTimeline(!self->m_timeline);
    }, bar);
    timeline->setObjectName(QStringLiteral("memoryTimelineChip"));
    row->addWidget(timeline);
    return bar;
}

QWidget *MemorySettings::buildCategoryContent(QWidget *parent)
{
    QPointer<MemorySettings> self(this);
    const std::vector<CloudMemory> &list = shown();
    const QString label = settingsCategoryLabel(m_category);
    const auto onDelete = [self](const QString &id) {
        if (!self)
            return;
        auto deleting = self->deleteCloudMemory(id);
        Q_UNUSED(deleting);
    };
    // Tested before the timeline flag, so an empty category shows the hint in either view. In
    // local data mode a finished load leaves the cloud lists empty, so this branch is taken and
    // points to the card below.
    if (list.empty()) {
        auto *empty = new EmptyState(glyphIcon(Glyph::psychology), QStringLiteral("暂无") + label + QStringLiteral("记忆"),
                                     isLocalDataMode()
                                         ? QStringLiteral("本地模式下对话中保存的记忆只在本机，见下方「本机记忆」卡片。还没有的话，在对话里说「记住 XX」，Agent 会经你确认后保存到本机。")
                                         : QStringLiteral("在对话中说「记住 XX」或读出你的偏好，Agent 会经你确认后保存"),
                                     {}, {}, parent);
        empty->setObjectName(QStringLiteral("memoryCategoryEmpty"));
        return empty;
    }
    // The timeline takes its own copy of the list, as it sorts; the page's list keeps the order it
    // was loaded in, which the plain list below uses.
    if (m_timeline)
        return new MemoryTimeline(list, onDelete, parent);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);
    auto *title = assetText(label + QStringLiteral("列表 (") + QString::number(list.size()) + QLatin1Char(')'), 14, 600,
                            AssetTone::primary, content);
    title->setObjectName(QStringLiteral("memoryListTitle"));
    column->addWidget(title);
    column->addSpacing(6);
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            column->addWidget(new MemoryDivider(content));
        column->addWidget(cloudMemoryRow(list[i], onDelete, content));
    }
    return memoryCard(content, parent);
}

// Creating the page already starts its first load. The navigator is held by QPointer, so the back
// action does nothing if it no longer exists.
QWidget *buildMemorySettingsPage()
{
    auto *page = new MemorySettings;
    QPointer<Navigator> navigator = AppRouter::navigator();
    return new PageFrame(QStringLiteral("AI 记忆管理"), page, true, [navigator] {
        if (navigator)
            navigator->pop({});
    });
}

} // namespace corvana

#include "moc_memory_settings.cpp"
