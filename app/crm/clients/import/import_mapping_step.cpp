/*
 * Turns the wizard state into the column-mapping step, where a header of the imported sheet stands
 * on the left and its target field on the right. mappingRowsOf() flattens the state into row data,
 * the model carries it, and the delegate paints it, so a row and its drop-down are pixels rather
 * than widgets. The view therefore tests clicks against the same dropdownRect() the delegate
 * paints with and opens a menu there. A choice goes to ImportWizard::onMappingChanged() and not
 * into the model, so a row shows it once render() gets the new state. Rows are replaced at every
 * render, the header block above them only when its key differs.
 */
#include "app/crm/clients/import/import_mapping_step.h"

#include "app/crm/clients/import/import_step_parts.h"
#include "app/crm/clients/import/import_wizard.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace corvana {

using namespace import_steps;

// ---------------------------------------------------------------- step 2: mapping

QList<MappingRowData> mappingRowsOf(const ImportWizardState &s)
{
    // Collects the target fields that had a cleaning failure. One field can fail in many rows,
    // hence a set; it is matched against a row's target further down, not against the sheet's
    // header.
    QSet<QString> errorFields;
    if (s.normalizeReport)
        for (const NormalizeIssue &i : s.normalizeReport->issues)
            errorFields.insert(i.field);
    QList<MappingRowData> rows;
    for (const QString &h : s.headers) {
        // Blank headers get no row, so a model row number is not an index into s.headers. That is
        // why the raw header text travels with the row and identifies the column when a choice is
        // sent back.
        if (h.trimmed().isEmpty())
            continue;
        MappingRowData r;
        r.header = h;
        // The required mark is read from the raw header, where a star at any position counts, as
        // in "公司名称*".
        r.required = h.contains(QLatin1Char('*'));
        r.cleaned = cleanImportHeader(h);
        // The entry under the raw header wins, and the cleaned one is tried only when the first
        // gives no value. An empty string counts as a value here, so it stops the fallback and
        // later shows the hint.
        r.target = s.fieldMapping.value(h);
        if (!r.target)
            r.target = s.fieldMapping.value(r.cleaned);
        // Unlike the target, the source label is looked up under the cleaned header alone.
        r.source = s.mappingSources.value(r.cleaned);
        const ColumnMapping *finding = nullptr;
        for (const ColumnMapping &m : s.columnMappings) {
            // A finding matches on the exact raw header or on equal cleaned text, and the first
            // match ends the search. Headers that clean to the same text can thus share one
            // finding.
            if (m.headerRaw == h || cleanImportHeader(m.headerClean) == r.cleaned) {
                finding = &m;
                break;
            }
        }
        r.previewOnly = finding && finding->importAction == u"preview_only";
        // Zero stands for "no finding"; the delegate paints no confidence badge for it.
        r.confidence = finding ? finding->confidence : 0;
        if (finding)
            r.samples = finding->sampleValues;
        // The row turns to the warning look when its current target is among the failed fields, so
        // picking another target can clear or set the flag without a new report.
        r.flagged = r.target && errorFields.contains(*r.target);
        // Preview-only outranks a stored target: a column with target "name" and that action still
        // reads as not imported this time.
        if (r.previewOnly) {
            r.showsHint = true;
            r.shownText = QStringLiteral("（本次不导入）");
        } else if (r.target && !r.target->isEmpty()) {
            r.shownText = importColumnLabel(*r.target, s.customFieldDefs);
            if (*r.target == u"name")
                r.shownText += QStringLiteral(" *");
        } else {
            r.showsHint = true;
            r.shownText = QStringLiteral("选择澜序字段");
        }
        rows.append(r);
    }
    return rows;
}

QList<MappingChoice> mappingChoicesFor(const MappingRowData &row, const std::vector<ImportCustomField> &customFields)
{
    // The order matters, since openChoices() uses the position in this list as the menu value and
    // expects "不导入" at index 0. The dividers carry nullopt just as that entry does and differ from
    // it only by being disabled.
    QList<MappingChoice> out;
    out.append({std::nullopt, QStringLiteral("不导入"), true, false});
    out.append({std::nullopt, QStringLiteral("── 标准字段 ──"), false, false});
    for (const ImportStandardField &f : importStandardFields()) {
        QString label = QString::fromUtf16(f.label);
        if (QStringView(f.key) == u"name")
            label += QStringLiteral(" *");
        out.append({QString::fromUtf16(f.key), label, true, false});
    }
    if (!customFields.empty()) {
        out.append({std::nullopt, QStringLiteral("── 自定义字段 ──"), false, false});
        // Custom targets live in the same string space as the standard keys, so they are prefixed:
        // a field with key "level" is offered as "custom_level". The last flag gives the menu
        // entry its badge icon.
        for (const ImportCustomField &f : customFields)
            out.append({QStringLiteral("custom_") + f.key, f.label, true, true});
    }
    // A stored target the list would not offer still goes out with the import:
    // it is listed (and shown) rather than hidden behind the hint.
    if (!row.previewOnly && row.target && !row.target->isEmpty() && !isKnownImportTarget(row.target, customFields))
        out.append({row.target, importColumnLabel(*row.target, customFields), true, false});
    return out;
}

// Returns a pointer to a palette member instead of a colour, so the caller resolves it against the
// palette of the widget being painted. A label not listed here falls back to the accent colour.
QColor AppPalette::*mappingSourceRole(const QString &label)
{
    if (label == u"历史记忆")
        return &AppPalette::success;
    if (label == u"CRM模板" || label == u"智能匹配" || label == u"规则匹配")
        return &AppPalette::violet;
    if (label == u"AI映射")
        return &AppPalette::warning;
    if (label == u"手动")
        return &AppPalette::textTertiary;
    return &AppPalette::accent;
}

// Derives the name from mappingSourceRole(), so the labels are sorted into groups in one place. A
// role added there without a branch here comes out as "accent".
QString mappingSourceColorName(const QString &label)
{
    const RoleFn role = mappingSourceRole(label);
    if (role == &AppPalette::success)
        return QStringLiteral("success");
    if (role == &AppPalette::violet)
        return QStringLiteral("secondary");
    if (role == &AppPalette::warning)
        return QStringLiteral("warning");
    if (role == &AppPalette::textTertiary)
        return QStringLiteral("muted");
    return QStringLiteral("accent");
}

// Both bounds are inclusive: 0.85 is success, 0.84 and 0.6 are warning, 0.59 is danger.
QColor AppPalette::*confidenceRole(double c)
{
    if (c >= 0.85)
        return &AppPalette::success;
    if (c >= 0.6)
        return &AppPalette::warning;
    return &AppPalette::danger;
}

// Sums up the failures in one line. Issues in rows 2, 5, 7 and 9 of "city" and row 3 of "phone"
// give a count of 5, then "city（第2/5/7行）、phone（第3行）". The count covers all issues, while the list
// stops at three fields and three rows per field.
QString normalizeWarningText(const NormalizeReport &report)
{
    // The list keeps the fields in the order they first appear; the hash beside it has no stable
    // order and serves only to look up the rows.
    QStringList fields;
    QHash<QString, QList<qint64>> rows;
    for (const NormalizeIssue &i : report.issues) {
        if (!fields.contains(i.field))
            fields.append(i.field);
        rows[i.field].append(i.row);
    }
    QStringList parts;
    for (qsizetype f = 0; f < std::min<qsizetype>(3, fields.size()); ++f) {
        QStringList numbers;
        const QList<qint64> &r = rows[fields.at(f)];
        for (qsizetype k = 0; k < std::min<qsizetype>(3, r.size()); ++k)
            numbers.append(QString::number(r.at(k)));
        parts.append(fields.at(f) + QStringLiteral("（第") + numbers.join(QLatin1Char('/')) + QStringLiteral("行）"));
    }
    QString text = QString::number(report.issues.size()) + QStringLiteral(" 处数据清洗失败已保留原值：")
        + parts.join(QStringLiteral("、"));
    // The trailing "等" marks a fourth field that was cut. Row numbers cut within a field are not
    // marked.
    if (fields.size() >= 4)
        text += QStringLiteral(" 等");
    return text;
}

QString presetBannerText(const DetectedPreset &preset)
{
    // A score of 0.6 already reads as applied, 0.59 still asks. renderHeader() uses the same bound
    // to choose the buttons and colour, so the two have to change together.
    if (preset.score >= 0.6)
        return QStringLiteral("检测到 ") + preset.displayName + QStringLiteral(" 导出格式，已应用预置字段映射");
    return QStringLiteral("疑似 ") + preset.displayName + QStringLiteral(" 导出格式（置信度 ") + percentText(preset.score)
        + QStringLiteral("），是否应用预置映射？");
}

void MappingRowModel::setRows(QList<MappingRowData> rows, bool aiEnabled)
{
    // Read by the delegate when it paints, which the reset asks for.
    m_ai = aiEnabled;
    replaceRows(std::move(rows));
}

QString MappingRowModel::rowText(const MappingRowData &r) const
{
    return r.cleaned + QStringLiteral(" → ") + r.shownText;
}

// Takes the full item rectangle, not the card inside it. Painting, hit testing and menu placement
// all go through here, so the clickable area cannot drift from the drawn one. For a row 600 wide
// at the origin, half is 300 and the result starts at x 324, y 14 and measures 264 by 36, which
// leaves 12 px free on the right.
QRect MappingRowDelegate::dropdownRect(const QRect &row)
{
    const int half = row.width() / 2;
    return {row.left() + half + 24, row.top() + 14, half - 36, 36};
}

// The height is the same for all rows, which the list's uniform item sizes rely on and render()
// uses to work out the list's height.
QSize MappingRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void MappingRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked: the view must be given the MappingRowModel directly, because with a
    // proxy model in between this would be undefined behaviour.
    const auto *model = static_cast<const MappingRowModel *>(index.model());
    const MappingRowData &r = model->rowAt(index.row());
    const AppPalette &p = AppPalette::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The card is 3 px smaller than the item at top and bottom, which leaves a 6 px gap between
    // neighbouring cards.
    const QRect card = option.rect.adjusted(0, 3, 0, -3);
    fillRoundRect(*painter, card, 8, p.surface, p.border, 1);
    // Left: the header chip, badges and samples.
    const QRect chip(card.left() + 10, card.top() + 8, 24, 24);
    fillRoundRect(*painter, chip, 6, withAlpha(r.flagged ? p.warning : p.accent, 0.12), r.flagged ? p.warning : QColor(),
                  r.flagged ? 1 : 0);
    paintTintedIcon(*painter, glyphIcon(r.flagged ? Glyph::warning : Glyph::document), QRectF(chip).adjusted(4, 4, -4, -4),
                    r.flagged ? p.warning : p.accent);
    const int half = card.width() / 2;
    const TextStyle head = textStyle(14, 500, p.textPrimary);
    painter->setFont(head.font);
    QFontMetrics fm(head.font);
    int x = chip.right() + 8;
    // The header text may take at most half the card less 160 px, which keeps room for the star
    // and badges. On a card 600 wide that is 140 px, and longer text is elided.
    const int headWidth = std::min(fm.horizontalAdvance(r.cleaned), half - 160);
    painter->setPen(head.color);
    painter->drawText(QRect(x, chip.top(), headWidth, 24), Qt::AlignVCenter | Qt::AlignLeft,
                      fm.elidedText(r.cleaned, Qt::ElideRight, headWidth));
    x += headWidth + 2;
    if (r.required) {
        const TextStyle star = textStyle(14, 700, p.danger);
        painter->setFont(star.font);
        painter->setPen(star.color);
        painter->drawText(QRect(x, chip.top(), 10, 24), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("*"));
        x += 12;
    }
    // Draws a badge at the running x and moves x past it, so the order of the calls below is the
    // order on screen. x starts behind the header text and the star, if there is one.
    auto badge = [&](const QString &text, const QColor &color, double alpha) {
        const TextStyle s = textStyle(11, 500, color);
        painter->setFont(s.font);
        const int w = QFontMetrics(s.font).horizontalAdvance(text) + 12;
        const QRect b(x + 4, chip.top() + 3, w, 18);
        fillRoundRect(*painter, b, 9, withAlpha(color, alpha), QColor(), 0);
        painter->setPen(color);
        painter->drawText(b, Qt::AlignCenter, text);
        x = b.right() + 2;
    };
    // The source explains a mapping, so it is shown only where there is a target or a decision not
    // to import.
    if (r.source && (r.target || r.previewOnly))
        badge(*r.source, p.*mappingSourceRole(*r.source), 0.1);
    // Needs both the AI switch and a confidence above zero. The switch comes from the model,
    // because the delegate has no access to the wizard state.
    if (model->aiEnabled() && r.confidence > 0)
        badge(percentText(r.confidence), p.*confidenceRole(r.confidence), 0.12);
    // At most two samples are joined, then elided to stay inside the left half of the card.
    if (!r.samples.isEmpty()) {
        const TextStyle s = textStyle(12, 400, p.textTertiary);
        painter->setFont(s.font);
        painter->setPen(s.color);
        const QString text = QStringLiteral("样例: ") + r.samples.mid(0, 2).join(QStringLiteral("、"));
        painter->drawText(QRect(chip.left(), chip.bottom() + 4, half - 30, 18), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(s.font).elidedText(text, Qt::ElideRight, half - 30));
    }
    // The arrow, then the drop-down.
    paintTintedIcon(*painter, glyphIcon(Glyph::arrowForward), QRectF(card.left() + half - 4, card.center().y() - 8, 16, 16),
                    p.textTertiary);
    // Undoes the 3 px inset of the card to get the full item rectangle back. Passing the card
    // itself would draw the drop-down 3 px below the area that reacts to clicks.
    const QRect drop = dropdownRect(card.adjusted(0, -3, 0, 3));
    fillRoundRect(*painter, drop, 8, r.previewOnly ? withAlpha(p.border, 0.4) : p.surfaceRaised, p.border, 1);
    const TextStyle shown = textStyle(13, 400, r.showsHint ? p.textTertiary : p.textPrimary);
    painter->setFont(shown.font);
    painter->setPen(shown.color);
    painter->drawText(drop.adjusted(12, 0, -28, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(shown.font).elidedText(r.shownText, Qt::ElideRight, drop.width() - 40));
    paintTintedIcon(*painter, glyphIcon(Glyph::arrowDown), QRectF(drop.right() - 24, drop.center().y() - 8, 16, 16),
                    r.previewOnly ? p.textTertiary : p.textSecondary);
    // The painter is shared with the other rows, so the font, pen and render hint set here must
    // not leak into the next one.
    painter->restore();
}

namespace {

// Holds a header block, a notice for files without headers, the row list and an explanatory note.
// The constructor creates them once and render() then switches between the notice and the other
// three.
class MappingStepView : public ImportStepView
{
public:
    explicit MappingStepView(ImportWizard *wizard)
        : ImportStepView(wizard)
        , m_wizard(wizard)
    {
        setObjectName(QStringLiteral("importMappingStep"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_header = new QWidget(this);
        m_headerColumn = new QVBoxLayout(m_header);
        m_headerColumn->setContentsMargins(0, 0, 0, 0);
        m_headerColumn->setSpacing(8);
        column->addWidget(m_header);
        m_empty = new QWidget(this);
        auto *emptyColumn = new QVBoxLayout(m_empty);
        emptyColumn->addStretch(1);
        emptyColumn->addWidget(importMark(Glyph::warning, 40, &AppPalette::warning, m_empty), 0, Qt::AlignHCenter);
        emptyColumn->addWidget(importText(QStringLiteral("未能识别文件表头"), 15, 600, &AppPalette::textPrimary, m_empty), 0,
                               Qt::AlignHCenter);
        emptyColumn->addWidget(importText(QStringLiteral("请确保文件第一行包含列名（如\"公司名称\"、\"城市\"等）"), 13, 400,
                                          &AppPalette::textSecondary, m_empty),
                               0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
        m_empty->setObjectName(QStringLiteral("mappingNoHeaders"));
        column->addWidget(m_empty, 1);
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("mappingRows"));
        m_list->setFrameShape(QFrame::NoFrame);
        // Lets the list measure one item and reuse the result. This holds only as long as the
        // delegate's sizeHint() does not depend on the row.
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Rows beyond this height scroll inside the list; render() caps its minimum height at the
        // same value.
        m_list->setMaximumHeight(400);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setStyleSheet(QString());
        m_model = new MappingRowModel(m_list);
        m_list->setModel(m_model);
        m_list->setItemDelegate(new MappingRowDelegate(m_list));
        // A scroll area gets its mouse events on the viewport, so a filter on the list itself
        // would miss the clicks on rows.
        m_list->viewport()->installEventFilter(this);
        // The drop-downs are only painted, so the menu has no widget to attach to. This hidden one
        // is moved over the clicked drop-down to serve as its anchor, and it lets the mouse
        // through.
        m_anchor = new QWidget(m_list->viewport());
        m_anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_anchor->hide();
        column->addWidget(m_list);
        m_note = tintedLine(Glyph::infoOutline,
                            QStringLiteral("左侧是导入文件的表头，右侧是澜序的客户字段。带 * 为必填字段，公司名称必须映射才能导入"),
                            &AppPalette::info, this);
        column->addWidget(m_note);
        column->addStretch(1);
    }

    [[nodiscard]] QListView *list() const { return m_list; }
    [[nodiscard]] MappingRowModel *model() const { return m_model; }

    void render(const ImportWizardState &s) override
    {
        // Kept because openChoices() runs later, from a click, when there is no state at hand.
        m_custom = s.customFieldDefs;
        QList<MappingRowData> rows = mappingRowsOf(s);
        const bool none = rows.isEmpty();
        m_empty->setVisible(none);
        m_list->setVisible(!none);
        m_note->setVisible(!none);
        m_header->setVisible(!none);
        // A mapping change leaves the banner, warning and summary as they are:
        // they are built again only when what they show changed.
        const QString headerKey = none ? QString() : headerKeyOf(s, int(rows.size()));
        if (!none && headerKey != m_headerKey) {
            renderHeader(s, int(rows.size()));
            showLaidOut(m_headerColumn);
        }
        // With no rows the key is cleared, so the next state that has rows builds the header anew.
        m_headerKey = headerKey;
        // The rows are moved away here, so their count has to be taken from the model afterwards.
        m_model->setRows(std::move(rows), s.aiAnalysisEnabled);
        // Fits the list to its rows up to the cap: three rows ask for 192 px, seven would need 448
        // and get 400.
        m_list->setMinimumHeight(std::min(400, MappingRowDelegate::rowHeight * std::max(1, m_model->rowCount())));
    }

    // Opens the drop-down of the model row `row` (what a click does).
    void openChoices(int row)
    {
        if (row < 0 || row >= m_model->rowCount())
            return;
        const MappingRowData data = m_model->rowAt(row);
        // A preview-only column has no choice to make; its drop-down is painted greyed and a click
        // on it opens nothing.
        if (data.previewOnly)
            return;
        const QList<MappingChoice> choices = mappingChoicesFor(data, m_custom);
        QList<MenuEntry> entries;
        for (int i = 0; i < choices.size(); ++i) {
            MenuEntry e;
            // The value is the position in choices and not the target, because "不导入" and the
            // dividers share nullopt and could not be told apart.
            e.value = i;
            e.label = choices.at(i).label;
            e.enabled = choices.at(i).enabled;
            // Without a target, only "不导入" at index 0 is ticked. With target "name", index 0
            // differs and the "name" entry is ticked. An empty-string target is not equal to
            // nullopt, so it does not tick index 0.
            e.ticked = choices.at(i).enabled && choices.at(i).value == data.target && (data.target || i == 0);
            if (choices.at(i).custom)
                e.icon = glyphIcon(Glyph::badge);
            entries.append(e);
        }
        const QRect rowRect = m_list->visualRect(m_model->index(row));
        // The anchor is a child of the viewport and visualRect() is in viewport coordinates, so
        // the rectangle needs no mapping.
        m_anchor->setGeometry(MappingRowDelegate::dropdownRect(rowRect));
        // The menu answers later, when the wizard may be gone, hence the guarded pointer. The
        // header and choices are captured by copy, so the picked index still refers to the list
        // the menu was built from, even if the rows were replaced meanwhile.
        QPointer<ImportWizard> w(m_wizard);
        const QString header = data.header;
        showAnchoredMenu(m_anchor, entries, [w, header, choices](const QVariant &value) {
            const int i = value.toInt();
            if (w && i >= 0 && i < choices.size() && choices.at(i).enabled)
                w->onMappingChanged(header, choices.at(i).value);
        });
    }

protected:
    // Only a release inside the painted drop-down is consumed. Everything else, including a click
    // elsewhere on the row, goes on to the base class and the list.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (index.isValid()
                && MappingRowDelegate::dropdownRect(m_list->visualRect(index)).contains(mouse->position().toPoint())) {
                openChoices(index.row());
                return true;
            }
        }
        return ImportStepView::eventFilter(watched, event);
    }

private:
    // Describes what renderHeader() shows, as one string. A value newly used there has to be added
    // here too, or a change to it would leave the old header on screen.
    static QString headerKeyOf(const ImportWizardState &s, int visibleHeaders)
    {
        QStringList parts{QString::number(visibleHeaders), QString::number(qsizetype(s.columnMappings.size())),
                          s.aiAnalysisEnabled ? QStringLiteral("ai") : QStringLiteral("rules"),
                          s.sheetSummary.value_or(QString())};
        if (s.detectedPreset)
            parts << s.detectedPreset->presetId << s.detectedPreset->displayName
                  << QString::number(s.detectedPreset->score);
        if (s.normalizeReport)
            parts << normalizeWarningText(*s.normalizeReport);
        if (s.mappingSummary)
            parts << QString::number(s.mappingSummary->lowConfidenceCount)
                  << QString::number(s.mappingSummary->previewOnlyCount);
        // The separator keeps neighbouring parts apart: counts 1 and 23 would otherwise give the
        // same key as 12 and 3.
        return parts.join(QChar(0x1f));
    }

    void renderHeader(const ImportWizardState &s, int visibleHeaders)
    {
        // The previous header has to go first, or the new widgets would be appended below the old
        // ones.
        clearLayout(m_headerColumn);
        QPointer<ImportWizard> w(m_wizard);
        if (s.detectedPreset) {
            const bool applied = s.detectedPreset->score >= 0.6;
            const RoleFn role = applied ? &AppPalette::accent : &AppPalette::warning;
            auto *banner = new ImportBox(role, 0.1, role, 1, m_header);
            banner->setObjectName(QStringLiteral("importPresetBanner"));
            auto *line = new QWidget(banner);
            auto *row = rowOf(line);
            row->addWidget(importMark(Glyph::category, 18, role, line));
            row->addWidget(importText(presetBannerText(*s.detectedPreset), 13, 500, &AppPalette::textPrimary, line, true), 1);
            // The label also goes into the object name, so renaming a button changes the name it
            // can be found by.
            auto add = [&](const QString &label, std::function<void()> action) {
                auto *b = new CorvanaButton(label, std::move(action), CorvanaButtonVariant::ghost, CorvanaButtonSize::small,
                                            line);
                b->setObjectName(QStringLiteral("preset_") + label);
                row->addWidget(b);
            };
            // Only a doubtful match offers "应用"; from 0.6 up the mapping already counts as
            // applied. The next button opens the same chooser in both cases, under a different
            // label.
            if (!applied)
                add(QStringLiteral("应用"), [w] {
                    if (w)
                        w->applyDetectedPreset();
                });
            add(applied ? QStringLiteral("更换") : QStringLiteral("选择"), [w] {
                if (w) {
                    // The choice finishes later and nothing here waits for it; the result is named
                    // and marked unused to show that it is dropped on purpose.
                    auto choosing = w->choosePreset();
                    Q_UNUSED(choosing);
                }
            });
            add(QStringLiteral("不使用"), [w] {
                if (w)
                    w->skipPreset();
            });
            banner->column()->addWidget(line);
            m_headerColumn->addWidget(banner);
        }
        // A report can exist without issues, in which case there is nothing to warn about.
        if (s.normalizeReport && !s.normalizeReport->issues.isEmpty())
            m_headerColumn->addWidget(tintedLine(Glyph::warning, normalizeWarningText(*s.normalizeReport),
                                                 &AppPalette::warning, m_header, QStringLiteral("normalizeWarning")));
        // Exactly one of three forms is built: AI with counts, AI without a summary yet, or rule
        // matching. They share an object name, so the line can be found whichever is shown.
        if (s.mappingSummary && s.aiAnalysisEnabled) {
            // Counts the analysed columns if there are findings, otherwise the visible headers.
            const qsizetype n = s.columnMappings.empty() ? visibleHeaders : qsizetype(s.columnMappings.size());
            auto *box = tintedLine(Glyph::sparkle,
                                   QStringLiteral("AI 已分析 ") + QString::number(n) + QStringLiteral(" 列 · ")
                                       + QString::number(s.mappingSummary->lowConfidenceCount) + QStringLiteral(" 列需确认 · ")
                                       + QString::number(s.mappingSummary->previewOnlyCount)
                                       + QStringLiteral(" 列本次不导入"),
                                   &AppPalette::accent, m_header, QStringLiteral("mappingSummary"));
            if (s.sheetSummary && !s.sheetSummary->isEmpty())
                box->column()->addWidget(importText(*s.sheetSummary, 12, 400, &AppPalette::textSecondary, box, true));
            m_headerColumn->addWidget(box);
        } else if (s.aiAnalysisEnabled) {
            auto *line = new QWidget(m_header);
            line->setObjectName(QStringLiteral("mappingSummary"));
            auto *row = rowOf(line);
            row->addWidget(importMark(Glyph::sparkle, 18, &AppPalette::accent, line));
            row->addWidget(importText(QStringLiteral("AI 映射结果"), 14, 600, &AppPalette::textPrimary, line));
            row->addWidget(importText(QStringLiteral("可手动调整"), 12, 400, &AppPalette::textSecondary, line));
            row->addStretch(1);
            m_headerColumn->addWidget(line);
        } else {
            auto *title = importText(QStringLiteral("字段映射（规则匹配）"), 14, 600, &AppPalette::textPrimary, m_header);
            title->setObjectName(QStringLiteral("mappingSummary"));
            m_headerColumn->addWidget(title);
        }
        // The column headings come last so that they sit directly above the rows. Both texts have
        // the same stretch, which places them roughly over the two halves of a row.
        auto *heading = new QWidget(m_header);
        auto *row = rowOf(heading);
        row->addWidget(importMark(Glyph::document, 16, &AppPalette::textSecondary, heading));
        row->addWidget(importText(QStringLiteral("导入文件字段"), 12, 600, &AppPalette::textSecondary, heading), 1);
        row->addWidget(importMark(Glyph::arrowForward, 16, &AppPalette::textTertiary, heading));
        row->addWidget(importMark(Glyph::company, 16, &AppPalette::textSecondary, heading));
        row->addWidget(importText(QStringLiteral("澜序客户字段"), 12, 600, &AppPalette::textSecondary, heading), 1);
        m_headerColumn->addWidget(heading);
    }

    ImportWizard *m_wizard;
    QWidget *m_header;
    QVBoxLayout *m_headerColumn;
    QWidget *m_empty;
    QListView *m_list;
    MappingRowModel *m_model;
    QWidget *m_anchor;
    QWidget *m_note;
    std::vector<ImportCustomField> m_custom;
    QString m_headerKey;
};

} // namespace

// MappingStepView is local to this translation unit, so other code creates it through this
// function and sees only the base type.
ImportStepView *import_steps::createMappingStepView(ImportWizard *wizard)
{
    return new MappingStepView(wizard);
}

} // namespace corvana

#include "moc_import_mapping_step.cpp"
