/*
 * Builds a skill's detail view in the constructor and afterwards refills just the file list and
 * the viewer when another file is picked. Both are drawn from the config's file map and the
 * selected name, so the name has to be set before they are rebuilt. The switch and the delete
 * button start coroutines that wait for the config's callbacks and touch the dialog again only if
 * it still exists. open() puts the dialog into a route and waits for its answer; close() finishes
 * that route, which ends the wait.
 */
#include "app/agent/skills/skill_detail_dialog.h"

#include "app/agent/skills/skill_front_matter.h"
#include "app/agent/skills/skill_widgets.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

namespace {

// The front-matter keys the table shows, in its order.
const char *const kDetailFrontMatterKeys[] = {"name", "description", "metadata.display-name", "metadata.icon",
                                              "metadata.usage"};

// The colour is passed as a palette member, not as a value, so the label's style function can look
// it up in whichever palette it is given.
StyledLabel *detailText(const QString &text, int size, int weight, QColor AppPalette::*role)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); });
}

// Paints a one-pixel rule in the border colour.
class DetailRule : public QWidget
{
public:
    explicit DetailRule(bool vertical)
    {
        setObjectName(QStringLiteral("skillDetailDivider"));
        if (vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppPalette::of(this).border);
    }
};

// One row of the file list; the selected one on the hover fill.
class DetailFileRow : public Clickable
{
public:
    // Whether a row is selected is fixed for its lifetime; a new selection shows because
    // rebuildFiles() replaces the rows.
    DetailFileRow(const QString &name, bool selected, std::function<void()> onTap)
        : Clickable(std::move(onTap))
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("skillDetailFile"));
        setAccessibleName(name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(6);
        row->addWidget(new GlyphMark(Glyph::document, 14, [](const AppPalette &p) { return p.textSecondary; }));
        auto *label = detailText(name, 13, selected ? 600 : 400, &AppPalette::textPrimary);
        label->setMaxLines(1);
        row->addWidget(label, 1);
    }

    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A plain row paints nothing and lets the dialog's surface show through.
        if (!m_selected && !isHovered())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const AppPalette &p = AppPalette::of(this);
        // The selected row gets the accent tint even while hovered; the hover fill is for the
        // others.
        painter.setBrush(m_selected ? p.accentTint : p.surfaceHover);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    bool m_selected;
};

// The bordered key/value box of the front matter.
class FrontMatterTable : public QWidget
{
public:
    explicit FrontMatterTable(const QList<QPair<QString, QString>> &rows)
    {
        setObjectName(QStringLiteral("skillFrontMatterTable"));
        auto *column = new QVBoxLayout(this);
        // The one-pixel margin keeps the row dividers off the border, since child widgets are
        // painted over what this widget draws.
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i > 0)
                column->addWidget(new DetailRule(false));
            auto *row = new QHBoxLayout;
            row->setContentsMargins(12, 8, 12, 8);
            row->setSpacing(12);
            auto *key = detailText(rows[i].first, 13, 700, &AppPalette::textPrimary);
            // Each row has a layout of its own, so only a fixed key width lines the values up in
            // one column.
            key->setFixedWidth(200);
            row->addWidget(key, 0, Qt::AlignTop);
            auto *value = detailText(rows[i].second, 13, 400, &AppPalette::textSecondary);
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(value, 1);
            column->addLayout(row);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppPalette::of(this).border, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path. Moving the path in by half a pixel makes the
        // line fill whole pixels and stay inside the widget: at width 100 it runs from 0.5 to 99.5
        // and covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// The switch state and the group are read from m_config, not from the parameter, which has been
// moved from by then. This relies on m_config being declared before m_enabled and m_group, because
// members are initialised in the order of declaration.
SkillDetailDialog::SkillDetailDialog(SkillDetailConfig config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_enabled(m_config.enabled)
    , m_group(m_config.group)
{
    setObjectName(QStringLiteral("skillDetailDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(detailText(m_config.icon, 30, 400, &AppPalette::textPrimary), 0, Qt::AlignTop);
    auto *titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(6);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto *name = detailText(m_config.name, 20, 700, &AppPalette::textPrimary);
    name->setMaxLines(1);
    name->setObjectName(QStringLiteral("skillDetailName"));
    nameRow->addWidget(name);
    // Only these two sources get a text chip; every other value, such as "marketplace", shows the
    // lock.
    if (m_config.source == u"installed" || m_config.source == u"cloud")
        nameRow->addWidget(makeSkillTagChip(skillSourceLabel(m_config.source)));
    else
        nameRow->addWidget(new GlyphMark(Glyph::lock, 14, [](const AppPalette &p) { return p.textTertiary; }));
    nameRow->addStretch();
    titleColumn->addLayout(nameRow);
    auto *marks = new QHBoxLayout;
    marks->setSpacing(8);
    if (!m_config.command.isEmpty())
        marks->addWidget(detailText(QStringLiteral("/") + m_config.command, 12, 500, &AppPalette::textSecondary));
    if (m_config.needsWebSearch) {
        m_webKey = makeWebKeyBadge(m_config.onWebKey);
        marks->addWidget(m_webKey);
    }
    if (!m_config.groups.isEmpty()) {
        QPointer<SkillDetailDialog> self(this);
        m_groupSelector = new SkillGroupSelector(m_group, m_config.groups, [self](const QString &group) {
            if (!self)
                return;
            // The new group is stored first, so shownGroup() is already right when the callback
            // runs.
            self->m_group = group;
            if (self->m_config.onGroupChanged)
                self->m_config.onGroupChanged(group);
        });
        marks->addWidget(m_groupSelector);
    }
    marks->addStretch();
    titleColumn->addLayout(marks);
    header->addLayout(titleColumn, 1);

    if (m_config.onOpenFolder) {
        m_folder = new IconButton(Glyph::folder, 18, &AppPalette::textSecondary);
        m_folder->setObjectName(QStringLiteral("skillDetailOpenFolder"));
        m_folder->setToolTip(QStringLiteral("打开安装文件夹"));
        m_folder->setAccessibleName(QStringLiteral("打开安装文件夹"));
        m_folder->setOnTap(m_config.onOpenFolder);
        header->addWidget(m_folder, 0, Qt::AlignTop);
    }
    m_toggle = new ToggleSwitch(m_enabled);
    m_toggle->setObjectName(QStringLiteral("skillDetailToggle"));
    if (m_config.onToggle) {
        // The lambda is no coroutine itself; it starts one and lets go of the task. A QCoro task
        // begins running at once and carries on without its handle, so the switch does not wait
        // for the result here.
        m_toggle->setOnChanged([this](bool on) {
            auto switching = setEnabledFromSwitch(on);
            Q_UNUSED(switching);
        });
    }
    header->addWidget(m_toggle, 0, Qt::AlignTop);
    if (m_config.onDelete) {
        m_delete = new IconButton(Glyph::trash, 18, &AppPalette::danger);
        m_delete->setObjectName(QStringLiteral("skillDetailDelete"));
        m_delete->setToolTip(QStringLiteral("删除"));
        m_delete->setAccessibleName(QStringLiteral("删除"));
        m_delete->setOnTap([this] {
            auto deleting = runDelete();
            Q_UNUSED(deleting);
        });
        header->addWidget(m_delete, 0, Qt::AlignTop);
    }
    m_close = new IconButton(Glyph::close, 18, &AppPalette::textSecondary);
    m_close->setObjectName(QStringLiteral("skillDetailClose"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setOnTap([this] { close(); });
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *description = detailText(m_config.description.isEmpty() ? QStringLiteral("（无描述）") : m_config.description,
                                   13, 400, &AppPalette::textSecondary);
    description->setObjectName(QStringLiteral("skillDetailDescription"));
    description->setWordWrap(true);
    description->setLineHeight(1.6);
    column->addWidget(description);
    column->addWidget(new DetailRule(false));

    // Returning early leaves the file list, the viewer and their layouts null. rebuildFiles(),
    // rebuildViewer() and resizeEvent() test for that, and selectFile() finds no name to accept.
    if (m_config.files.isEmpty()) {
        auto *none = detailText(QStringLiteral("该技能未包含本地文件（云端技能）"), 14, 400, &AppPalette::textTertiary);
        none->setObjectName(QStringLiteral("skillDetailNoFiles"));
        column->addStretch();
        column->addWidget(none, 0, Qt::AlignCenter);
        column->addStretch();
        return;
    }
    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    m_fileList = new QWidget;
    m_fileListLayout = new QVBoxLayout(m_fileList);
    m_fileListLayout->setContentsMargins(0, 0, 0, 0);
    m_fileListLayout->setSpacing(2);
    body->addWidget(m_fileList);
    body->addWidget(new DetailRule(true));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewer takes the width of the viewport, which is what long lines wrap to.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_viewer = new QWidget;
    m_viewer->setAutoFillBackground(false);
    m_viewerLayout = new QVBoxLayout(m_viewer);
    m_viewerLayout->setContentsMargins(4, 0, 4, 0);
    m_viewerLayout->setSpacing(12);
    // Qt wants the widget's layout in place before it is handed to the scroll area.
    scroll->setWidget(m_viewer);
    body->addWidget(scroll, 1);
    column->addLayout(body, 1);

    // Files without SKILL.md open on the first name.
    if (!m_config.files.contains(m_selected))
        m_selected = m_config.files.firstKey();
    // Both calls read m_selected, so they come after the fallback above has settled it.
    rebuildFiles();
    rebuildViewer();
}

// The config is taken by value and moved into the dialog, so the caller's copy need not outlive
// the wait. The answer itself is dropped: whatever the user changed has already gone through the
// callbacks. A dismissal of the route is sent through close() as well, so there is one way out.
QCoro::Task<> SkillDetailDialog::open(QWidget *context, SkillDetailConfig config)
{
    auto *route = new DialogRoute(context);
    auto *dialog = new SkillDetailDialog(std::move(config));
    route->setContentMargin(40);
    route->setContent(dialog);
    route->setOnDismiss([dialog] { dialog->close(); });
    route->present();
    auto answering = route->answer();
    co_await answering;
}

// Walks up the parents to the nearest route and finishes it, which lets open() resume. The
// isFinished() test keeps a route from being finished twice, as a dismissal also ends up here. The
// 0 carries no meaning, since open() ignores it. A dialog used without a route is just hidden.
void SkillDetailDialog::close()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<DialogRoute *>(w)) {
            if (!route->isFinished())
                route->finish(0);
            return;
        }
    }
    hide();
}

void SkillDetailDialog::selectFile(const QString &name)
{
    if (!m_config.files.contains(name) || name == m_selected)
        return;
    // Set before the rebuilds, which mark the row and pick the text by it.
    m_selected = name;
    rebuildFiles();
    rebuildViewer();
}

void SkillDetailDialog::rebuildFiles()
{
    if (!m_fileListLayout)
        return;
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget,
    // so both are deleted. The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_fileListLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_fileListLayout->addWidget(detailText(QStringLiteral("文件"), 12, 600, &AppPalette::textTertiary));
    // QMap keeps its keys ascending by character code.
    for (auto it = m_config.files.cbegin(); it != m_config.files.cend(); ++it) {
        const QString name = it.key();
        m_fileListLayout->addWidget(new DetailFileRow(name, name == m_selected, [this, name] { selectFile(name); }));
    }
    // Takes up the spare height, so a short list stays at the top.
    m_fileListLayout->addStretch();
}

void SkillDetailDialog::rebuildViewer()
{
    if (!m_viewerLayout)
        return;
    while (QLayoutItem *item = m_viewerLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared for every file, so frontMatterRows() is empty while a file other than SKILL.md is
    // shown.
    m_rows.clear();
    const QString text = m_config.files.value(m_selected);
    if (m_selected == u"SKILL.md") {
        const QMap<QString, QString> front = parseSkillFrontMatter(text);
        for (const char *key : kDetailFrontMatterKeys) {
            const QString value = front.value(QString::fromLatin1(key)).trimmed();
            // A missing key and a blank value look the same here and both leave the row out; with
            // no rows left there is no table.
            if (!value.isEmpty())
                m_rows.append({QString::fromLatin1(key), value});
        }
        if (!m_rows.isEmpty())
            m_viewerLayout->addWidget(new FrontMatterTable(m_rows));
        // The body starts after the closing fence, so the front matter does not show up a second
        // time as Markdown.
        m_viewerText = skillMarkdownBody(text);
        auto *markdown = new StreamingMarkdown;
        markdown->setObjectName(QStringLiteral("skillDetailMarkdown"));
        markdown->setContent(m_viewerText, false);
        markdown->flush();
        m_viewerLayout->addWidget(markdown);
    } else {
        m_viewerText = text;
        auto *plain = detailText(text, 12, 400, &AppPalette::textPrimary);
        plain->setObjectName(QStringLiteral("skillDetailPlain"));
        plain->setWordWrap(true);
        plain->setLineHeight(1.5);
        plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_viewerLayout->addWidget(plain);
    }
    m_viewerLayout->addStretch();
}

// Shows the new state at once and asks the callback afterwards. If the callback answers false, the
// state flips back: switching on and being refused ends at off. Without a callback nothing
// changes, not even the shown state.
QCoro::Task<> SkillDetailDialog::setEnabledFromSwitch(bool on)
{
    if (!m_config.onToggle)
        co_return;
    // The dialog can be destroyed while the callback is pending, so after the wait it is reached
    // through this pointer, which then reads null, and not through this.
    QPointer<SkillDetailDialog> self(this);
    m_enabled = on;
    m_toggle->setValue(on);
    auto toggling = m_config.onToggle(on);
    const bool ok = co_await toggling;
    if (!self || ok)
        co_return;
    // A refused switch goes back to what is stored.
    self->m_enabled = !on;
    self->m_toggle->setValue(!on);
}

// Closes the dialog only after the callback has reported success; a refused or cancelled delete
// leaves it open and unchanged. The dialog may be gone by then, hence the guarded pointer.
QCoro::Task<> SkillDetailDialog::runDelete()
{
    if (!m_config.onDelete)
        co_return;
    QPointer<SkillDetailDialog> self(this);
    auto deleting = m_config.onDelete();
    const bool deleted = co_await deleting;
    if (self && deleted)
        self->close();
}

void SkillDetailDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &p = AppPalette::of(this);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.surfaceRaised);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void SkillDetailDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list takes 22 percent of the width within 140 to 220 pixels: 1000 gives 220, 800 gives
    // 176, and 500 would give 110 and is raised to 140. There is no list when the skill has no
    // files.
    if (m_fileList)
        m_fileList->setFixedWidth(std::clamp(width() * 22 / 100, 140, 220));
}

} // namespace corvana

#include "moc_skill_detail_dialog.cpp"
