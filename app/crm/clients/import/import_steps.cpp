#include "app/crm/clients/import/import_steps.h"

#include "app/crm/clients/import/import_wizard.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace corvana {

namespace {

using RoleFn = QColor AppPalette::*;

StyledLabel *importText(const QString &text, int size, int weight, RoleFn role, QWidget *parent, bool wrap = false)
{
    auto *label = new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                                  parent);
    label->setWordWrap(wrap);
    return label;
}

IconButton *importMark(Glyph glyph, int size, RoleFn role, QWidget *parent)
{
    return IconButton::mark(glyph, size, role, parent);
}

QHBoxLayout *rowOf(QWidget *parent, int spacing = 8)
{
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// A tinted box with an icon and one text (errors, warnings, notes).
ImportBox *tintedLine(Glyph glyph, const QString &text, RoleFn role, QWidget *parent, const QString &objectName = {})
{
    auto *box = new ImportBox(role, 0.1, role, 1, parent);
    box->setObjectName(objectName);
    auto *line = new QWidget(box);
    auto *row = rowOf(line);
    row->addWidget(importMark(glyph, 18, role, line), 0, Qt::AlignTop);
    row->addWidget(importText(text, 13, 400, role == &AppPalette::accent ? &AppPalette::textPrimary : role, line, true), 1);
    box->column()->addWidget(line);
    return box;
}

QString percentText(double fraction)
{
    return QString::number(qint64(std::llround(fraction * 100))) + QStringLiteral("%");
}

void fillRoundRect(QPainter &p, const QRectF &r, double radius, const QColor &fill, const QColor &border, double width)
{
    QPainterPath path;
    path.addRoundedRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    p.fillPath(path, fill);
    if (width > 0) {
        p.setPen(QPen(border, width));
        p.drawPath(path);
    }
}

// Children added to a shown widget appear on the layout's next pass; the
// step's new content shows in this frame instead.
void showLaidOut(QVBoxLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            w->show();
}

void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

// ---------------------------------------------------------------- boxes

ImportBox::ImportBox(RoleFn tint, double tintAlpha, RoleFn border, double borderWidth, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_tintAlpha(tintAlpha)
    , m_border(border)
    , m_borderWidth(borderWidth)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(6);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void ImportBox::setLook(RoleFn tint, double tintAlpha, RoleFn border, double borderWidth)
{
    m_tint = tint;
    m_tintAlpha = tintAlpha;
    m_border = border;
    m_borderWidth = borderWidth;
    update();
}

QColor ImportBox::tintColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return m_tint ? withAlpha(p.*m_tint, m_tintAlpha) : QColor(Qt::transparent);
}

QColor ImportBox::borderColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return m_border ? p.*m_border : QColor(Qt::transparent);
}

void ImportBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRoundRect(painter, rect(), m_radius, tintColor(), borderColor(), m_border ? m_borderWidth : 0);
}

PresetRow::PresetRow(QString name, bool marked, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_name(std::move(name))
    , m_marked(marked)
{
    setAccessibleName(m_name);
    setMinimumHeight(40);
}

void PresetRow::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        fillRoundRect(painter, rect(), 8, p.surfaceHover, QColor(), 0);
    const QRectF mark(8, height() / 2.0 - 9, 18, 18);
    painter.setPen(QPen(m_marked ? p.accent : p.textTertiary, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    if (m_marked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.accent);
        painter.drawEllipse(mark.adjusted(5, 5, -5, -5));
    }
    const TextStyle style = textStyle(15, 400, p.textPrimary);
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(QRect(36, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, m_name);
}

QWidget *buildCustomFieldWarningRow(QWidget *parent, std::function<void()> onRetry)
{
    auto *box = new ImportBox(&AppPalette::danger, 0.1, nullptr, 0, parent);
    box->setObjectName(QStringLiteral("customFieldWarningRow"));
    auto *line = new QWidget(box);
    auto *row = rowOf(line);
    row->addWidget(importMark(Glyph::warning, 18, &AppPalette::warning, line));
    auto *text = importText(QStringLiteral("自定义字段加载失败，映射目标缺少自定义字段列"), 13, 400, &AppPalette::textPrimary, line);
    text->setMaxLines(1);
    row->addWidget(text, 1);
    row->addWidget(new CorvanaButton(QStringLiteral("重试"), std::move(onRetry), CorvanaButtonVariant::secondary,
                                     CorvanaButtonSize::small, line));
    box->column()->addWidget(line);
    box->hide();
    return box;
}

// ---------------------------------------------------------------- file check

void checkImportFile(QWidget *context, const std::function<void(const QString &, std::optional<QString>)> &accept)
{
    QPointer<QWidget> guard(context);
    FilePickerRequest request;
    request.purpose = QStringLiteral("client_import");
    request.title = QStringLiteral("选择要导入的文件");
    request.nameFilter = QStringLiteral("表格文件 (*.xlsx *.xls *.csv)");
    const QStringList picked = pickFilesToOpen(context, request);
    if (picked.isEmpty() || picked.first().isEmpty())
        return;
    const QString path = picked.first();
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (double(info.size()) / 1048576.0 > double(kImportMaxMegabytes)) {
        if (guard)
            showErrorToast(guard, QStringLiteral("文件大小超过限制（最大 ") + QString::number(kImportMaxMegabytes)
                                      + QStringLiteral("MB）"));
        return;
    }
    accept(path, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
}

// ---------------------------------------------------------------- step 1: upload

namespace {

class DropZone : public Clickable
{
public:
    DropZone(std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("importDropZone"));
        setAccessibleName(QStringLiteral("点击选择文件"));
        setFixedHeight(160);
    }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        setAccessibleName(chosen ? QStringLiteral("文件已选择") : QStringLiteral("点击选择文件"));
        update();
    }
    [[nodiscard]] bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor border = m_chosen ? p.success : (isHovered() ? p.accent : p.border);
        fillRoundRect(painter, rect(), 12, m_chosen ? withAlpha(p.success, 0.08) : p.surface, border, m_chosen ? 2 : 1);
        const QRectF icon(width() / 2.0 - 24, 28, 48, 48);
        paintTintedIcon(painter, glyphIcon(m_chosen ? Glyph::checkCircle : Glyph::inbox), icon,
                        m_chosen ? p.success : p.textTertiary);
        const TextStyle title = textStyle(16, 600, m_chosen ? p.success : p.textPrimary);
        painter.setFont(title.font);
        painter.setPen(title.color);
        painter.drawText(QRect(0, 84, width(), 24), Qt::AlignCenter,
                         m_chosen ? QStringLiteral("文件已选择") : QStringLiteral("点击选择文件"));
        const TextStyle hint = textStyle(12, 400, p.textSecondary);
        painter.setFont(hint.font);
        painter.setPen(hint.color);
        painter.drawText(QRect(0, 112, width(), 20), Qt::AlignCenter,
                         QStringLiteral("支持 .xlsx .xls .csv 格式，最大 ") + QString::number(kImportMaxMegabytes)
                             + QStringLiteral("MB"));
    }

private:
    bool m_chosen = false;
};

class UploadStepView : public ImportStepView
{
public:
    explicit UploadStepView(ImportWizard *wizard)
        : ImportStepView(wizard)
        , m_wizard(wizard)
    {
        setObjectName(QStringLiteral("importUploadStep"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        QScrollArea *scroll = verticalScrollArea(this);
        auto *body = new QWidget(scroll);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(14);
        QPointer<ImportWizard> w(wizard);
        m_zone = new DropZone(
            [w] {
                if (!w)
                    return;
                checkImportFile(w, [w](const QString &file, std::optional<QString> name) {
                    if (w)
                        w->onFileSelected(file, name);
                });
            },
            body);
        column->addWidget(m_zone);

        m_fileCard = new ImportBox(nullptr, 0, &AppPalette::border, 1, body);
        m_fileCard->setObjectName(QStringLiteral("importFileCard"));
        auto *fileLine = new QWidget(m_fileCard);
        auto *fileRow = rowOf(fileLine);
        fileRow->addWidget(importMark(Glyph::document, 20, &AppPalette::accent, fileLine));
        m_fileName = importText(QString(), 14, 500, &AppPalette::textPrimary, fileLine);
        m_fileName->setObjectName(QStringLiteral("importFileName"));
        m_fileName->setMaxLines(1);
        fileRow->addWidget(m_fileName, 1);
        m_fileSize = importText(QString(), 12, 400, &AppPalette::textSecondary, fileLine);
        m_fileSize->setObjectName(QStringLiteral("importFileSize"));
        fileRow->addWidget(m_fileSize);
        m_fileCard->column()->addWidget(fileLine);
        column->addWidget(m_fileCard);

        m_aiCard = new ImportBox(nullptr, 0, &AppPalette::border, 1, body);
        m_aiCard->setObjectName(QStringLiteral("importAiCard"));
        auto *aiLine = new QWidget(m_aiCard);
        auto *aiRow = rowOf(aiLine, 12);
        m_aiIcon = importMark(Glyph::sparkle, 22, &AppPalette::textSecondary, aiLine);
        aiRow->addWidget(m_aiIcon, 0, Qt::AlignTop);
        auto *texts = new QWidget(aiLine);
        auto *textColumn = new QVBoxLayout(texts);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(4);
        textColumn->addWidget(importText(QStringLiteral("AI 分析列含义并匹配字段"), 14, 600, &AppPalette::textPrimary, texts));
        textColumn->addWidget(importText(QStringLiteral("支持 CRM 导出格式（纷享销客、销售易、Salesforce 等）"), 12, 400,
                                         &AppPalette::textSecondary, texts, true));
        textColumn->addWidget(importText(QStringLiteral("未开启时仍会自动匹配常见中文列名（规则匹配，不消耗积分）"), 12, 400,
                                         &AppPalette::textSecondary, texts, true));
        aiRow->addWidget(texts, 1);
        m_switch = new ToggleSwitch(false, [w](bool on) {
            if (w)
                w->setAiAnalysisEnabled(on);
        }, aiLine);
        m_switch->setObjectName(QStringLiteral("importAiSwitch"));
        m_switch->setAccessibleName(QStringLiteral("AI 分析列含义并匹配字段"));
        aiRow->addWidget(m_switch, 0, Qt::AlignVCenter);
        m_aiCard->column()->addWidget(aiLine);
        column->addWidget(m_aiCard);

        auto *divider = new QWidget(body);
        auto *dividerRow = rowOf(divider, 12);
        dividerRow->addWidget(new DividerLine(Qt::Horizontal, divider), 1);
        dividerRow->addWidget(importText(QStringLiteral("或使用模板"), 12, 400, &AppPalette::textTertiary, divider));
        dividerRow->addWidget(new DividerLine(Qt::Horizontal, divider), 1);
        column->addWidget(divider);

        auto *download = new CorvanaButton(
            QStringLiteral("下载导入模板"),
            [w] {
                if (w) {
                    auto downloading = w->downloadTemplate();
                    Q_UNUSED(downloading);
                }
            },
            CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, body);
        download->setObjectName(QStringLiteral("importTemplateButton"));
        download->setIcon(glyphIcon(Glyph::arrowDown));
        column->addWidget(download, 0, Qt::AlignHCenter);
        auto *note = importText(QStringLiteral("提示：使用模板可避免格式错误，提高导入成功率"), 12, 400, &AppPalette::textTertiary, body);
        note->setAlignment(Qt::AlignHCenter);
        column->addWidget(note);
        column->addStretch(1);
        scroll->setWidget(body);
        outer->addWidget(scroll);
    }

    void render(const ImportWizardState &s) override
    {
        const bool chosen = s.selectedFile.has_value();
        m_zone->setChosen(chosen);
        m_fileCard->setVisible(chosen);
        if (chosen) {
            m_fileName->setPlainText(s.selectedFileName.value_or(QStringLiteral("未知文件")));
            m_fileSize->setPlainText(importFileSizeText(QFileInfo(*s.selectedFile).size()));
        }
        m_switch->setValue(s.aiAnalysisEnabled);
        m_aiCard->setLook(nullptr, 0, s.aiAnalysisEnabled ? &AppPalette::accent : &AppPalette::border,
                          s.aiAnalysisEnabled ? 1.5 : 1);
        m_aiIcon->setFixedColors(AppPalette::of(this).*(s.aiAnalysisEnabled ? &AppPalette::accent : &AppPalette::textSecondary),
                                 QColor(Qt::transparent));
    }

private:
    ImportWizard *m_wizard;
    DropZone *m_zone;
    ImportBox *m_fileCard;
    StyledLabel *m_fileName;
    StyledLabel *m_fileSize;
    ImportBox *m_aiCard;
    IconButton *m_aiIcon;
    ToggleSwitch *m_switch;
};

// ---------------------------------------------------------------- step 2: analysis panel

class AnalysisCircle : public QWidget
{
public:
    explicit AnalysisCircle(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(80, 80);
        m_ring = new BusyRing(36, this);
        m_ring->move(22, 22);
    }
    void setFailed(bool failed)
    {
        m_failed = failed;
        m_ring->setVisible(!failed);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(m_failed ? p.danger : p.accent, 0.12));
        painter.drawEllipse(rect());
        if (m_failed)
            paintTintedIcon(painter, glyphIcon(Glyph::errorOutline), QRectF(22, 22, 36, 36), p.danger);
    }

private:
    BusyRing *m_ring;
    bool m_failed = false;
};

class AnalysisPanelView : public ImportStepView
{
public:
    explicit AnalysisPanelView(ImportWizard *wizard)
        : ImportStepView(wizard)
    {
        setObjectName(QStringLiteral("importAnalysisPanel"));
        auto *column = new QVBoxLayout(this);
        column->setSpacing(12);
        column->addStretch(1);
        m_circle = new AnalysisCircle(this);
        column->addWidget(m_circle, 0, Qt::AlignHCenter);
        m_title = importText(QString(), 16, 600, &AppPalette::textPrimary, this);
        m_title->setObjectName(QStringLiteral("analysisTitle"));
        column->addWidget(m_title, 0, Qt::AlignHCenter);
        m_line = importText(QString(), 13, 400, &AppPalette::textSecondary, this);
        m_line->setObjectName(QStringLiteral("analysisLine"));
        column->addWidget(m_line, 0, Qt::AlignHCenter);
        m_errorBox = new ImportBox(&AppPalette::danger, 0.1, &AppPalette::danger, 1, this);
        m_errorBox->setObjectName(QStringLiteral("analysisError"));
        m_errorBox->setMaximumWidth(520);
        auto *errorLine = new QWidget(m_errorBox);
        auto *errorRow = rowOf(errorLine);
        errorRow->addWidget(importMark(Glyph::errorOutline, 18, &AppPalette::danger, errorLine), 0, Qt::AlignTop);
        m_errorText = importText(QString(), 13, 400, &AppPalette::danger, errorLine, true);
        errorRow->addWidget(m_errorText, 1);
        m_errorBox->column()->addWidget(errorLine);
        column->addWidget(m_errorBox, 0, Qt::AlignHCenter);
        QPointer<ImportWizard> w(wizard);
        m_retry = new CorvanaButton(
            QStringLiteral("重新分析"),
            [w] {
                if (w) {
                    auto analysing = w->runAnalysis();
                    Q_UNUSED(analysing);
                }
            },
            CorvanaButtonVariant::primary, CorvanaButtonSize::medium, this);
        m_retry->setObjectName(QStringLiteral("analysisRetry"));
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

    void render(const ImportWizardState &s) override
    {
        const bool failed = !s.isAnalyzing && s.analysisError;
        m_circle->setFailed(failed);
        m_title->setPlainText(failed ? QStringLiteral("分析未完成")
                                     : (s.aiAnalysisEnabled ? QStringLiteral("AI 正在分析表格列含义…")
                                                            : QStringLiteral("正在识别表头与规则匹配…")));
        m_line->setPlainText(s.aiAnalysisEnabled ? QStringLiteral("将分析全部列含义并匹配澜序字段")
                                                 : QStringLiteral("规则匹配不消耗 AI 积分"));
        m_errorBox->setVisible(failed);
        m_retry->setVisible(failed);
        if (failed)
            m_errorText->setPlainText(*s.analysisError);
    }

private:
    AnalysisCircle *m_circle;
    StyledLabel *m_title;
    StyledLabel *m_line;
    ImportBox *m_errorBox;
    StyledLabel *m_errorText;
    CorvanaButton *m_retry;
};

} // namespace

// ---------------------------------------------------------------- step 2: mapping

QList<MappingRowData> mappingRowsOf(const ImportWizardState &s)
{
    QSet<QString> errorFields;
    if (s.normalizeReport)
        for (const NormalizeIssue &i : s.normalizeReport->issues)
            errorFields.insert(i.field);
    QList<MappingRowData> rows;
    for (const QString &h : s.headers) {
        if (h.trimmed().isEmpty())
            continue;
        MappingRowData r;
        r.header = h;
        r.required = h.contains(QLatin1Char('*'));
        r.cleaned = cleanImportHeader(h);
        r.target = s.fieldMapping.value(h);
        if (!r.target)
            r.target = s.fieldMapping.value(r.cleaned);
        r.source = s.mappingSources.value(r.cleaned);
        const ColumnMapping *finding = nullptr;
        for (const ColumnMapping &m : s.columnMappings) {
            if (m.headerRaw == h || cleanImportHeader(m.headerClean) == r.cleaned) {
                finding = &m;
                break;
            }
        }
        r.previewOnly = finding && finding->importAction == u"preview_only";
        r.confidence = finding ? finding->confidence : 0;
        if (finding)
            r.samples = finding->sampleValues;
        r.flagged = r.target && errorFields.contains(*r.target);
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
        for (const ImportCustomField &f : customFields)
            out.append({QStringLiteral("custom_") + f.key, f.label, true, true});
    }
    // A stored target the list would not offer still goes out with the import:
    // it is listed (and shown) rather than hidden behind the hint.
    if (!row.previewOnly && row.target && !row.target->isEmpty() && !isKnownImportTarget(row.target, customFields))
        out.append({row.target, importColumnLabel(*row.target, customFields), true, false});
    return out;
}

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

QColor AppPalette::*confidenceRole(double c)
{
    if (c >= 0.85)
        return &AppPalette::success;
    if (c >= 0.6)
        return &AppPalette::warning;
    return &AppPalette::danger;
}

QString normalizeWarningText(const NormalizeReport &report)
{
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
    if (fields.size() >= 4)
        text += QStringLiteral(" 等");
    return text;
}

QString presetBannerText(const DetectedPreset &preset)
{
    if (preset.score >= 0.6)
        return QStringLiteral("检测到 ") + preset.displayName + QStringLiteral(" 导出格式，已应用预置字段映射");
    return QStringLiteral("疑似 ") + preset.displayName + QStringLiteral(" 导出格式（置信度 ") + percentText(preset.score)
        + QStringLiteral("），是否应用预置映射？");
}

void MappingRowModel::setRows(QList<MappingRowData> rows, bool aiEnabled)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_ai = aiEnabled;
    endResetModel();
}

int MappingRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MappingRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MappingRowData &r = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.cleaned + QStringLiteral(" → ") + r.shownText;
    return {};
}

QRect MappingRowDelegate::dropdownRect(const QRect &row)
{
    const int half = row.width() / 2;
    return {row.left() + half + 24, row.top() + 14, half - 36, 36};
}

QSize MappingRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void MappingRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const MappingRowModel *>(index.model());
    const MappingRowData &r = model->rowAt(index.row());
    const AppPalette &p = AppPalette::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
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
    if (r.source && (r.target || r.previewOnly))
        badge(*r.source, p.*mappingSourceRole(*r.source), 0.1);
    if (model->aiEnabled() && r.confidence > 0)
        badge(percentText(r.confidence), p.*confidenceRole(r.confidence), 0.12);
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
    const QRect drop = dropdownRect(card.adjusted(0, -3, 0, 3));
    fillRoundRect(*painter, drop, 8, r.previewOnly ? withAlpha(p.border, 0.4) : p.surfaceRaised, p.border, 1);
    const TextStyle shown = textStyle(13, 400, r.showsHint ? p.textTertiary : p.textPrimary);
    painter->setFont(shown.font);
    painter->setPen(shown.color);
    painter->drawText(drop.adjusted(12, 0, -28, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(shown.font).elidedText(r.shownText, Qt::ElideRight, drop.width() - 40));
    paintTintedIcon(*painter, glyphIcon(Glyph::arrowDown), QRectF(drop.right() - 24, drop.center().y() - 8, 16, 16),
                    r.previewOnly ? p.textTertiary : p.textSecondary);
    painter->restore();
}

namespace {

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
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setMaximumHeight(400);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->setStyleSheet(QString());
        m_model = new MappingRowModel(m_list);
        m_list->setModel(m_model);
        m_list->setItemDelegate(new MappingRowDelegate(m_list));
        m_list->viewport()->installEventFilter(this);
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
        m_headerKey = headerKey;
        m_model->setRows(std::move(rows), s.aiAnalysisEnabled);
        m_list->setMinimumHeight(std::min(400, MappingRowDelegate::rowHeight * std::max(1, m_model->rowCount())));
    }

    // Opens the drop-down of the model row `row` (what a click does).
    void openChoices(int row)
    {
        if (row < 0 || row >= m_model->rowCount())
            return;
        const MappingRowData data = m_model->rowAt(row);
        if (data.previewOnly)
            return;
        const QList<MappingChoice> choices = mappingChoicesFor(data, m_custom);
        QList<MenuEntry> entries;
        for (int i = 0; i < choices.size(); ++i) {
            MenuEntry e;
            e.value = i;
            e.label = choices.at(i).label;
            e.enabled = choices.at(i).enabled;
            e.ticked = choices.at(i).enabled && choices.at(i).value == data.target && (data.target || i == 0);
            if (choices.at(i).custom)
                e.icon = glyphIcon(Glyph::badge);
            entries.append(e);
        }
        const QRect rowRect = m_list->visualRect(m_model->index(row));
        m_anchor->setGeometry(MappingRowDelegate::dropdownRect(rowRect));
        QPointer<ImportWizard> w(m_wizard);
        const QString header = data.header;
        showAnchoredMenu(m_anchor, entries, [w, header, choices](const QVariant &value) {
            const int i = value.toInt();
            if (w && i >= 0 && i < choices.size() && choices.at(i).enabled)
                w->onMappingChanged(header, choices.at(i).value);
        });
    }

protected:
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
        return parts.join(QChar(0x1f));
    }

    void renderHeader(const ImportWizardState &s, int visibleHeaders)
    {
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
            auto add = [&](const QString &label, std::function<void()> action) {
                auto *b = new CorvanaButton(label, std::move(action), CorvanaButtonVariant::ghost, CorvanaButtonSize::small,
                                            line);
                b->setObjectName(QStringLiteral("preset_") + label);
                row->addWidget(b);
            };
            if (!applied)
                add(QStringLiteral("应用"), [w] {
                    if (w)
                        w->applyDetectedPreset();
                });
            add(applied ? QStringLiteral("更换") : QStringLiteral("选择"), [w] {
                if (w) {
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
        if (s.normalizeReport && !s.normalizeReport->issues.isEmpty())
            m_headerColumn->addWidget(tintedLine(Glyph::warning, normalizeWarningText(*s.normalizeReport),
                                                 &AppPalette::warning, m_header, QStringLiteral("normalizeWarning")));
        if (s.mappingSummary && s.aiAnalysisEnabled) {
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

// ---------------------------------------------------------------- step 3: duplicates

QList<DuplicateCardData> duplicateCardsOf(const ImportWizardState &s)
{
    QHash<qint64, int> counts;
    for (const SuspectedDuplicate &d : s.suspectedDuplicates)
        ++counts[d.rowNumber];
    QList<DuplicateCardData> cards;
    cards.reserve(qsizetype(s.suspectedDuplicates.size()));
    QHash<qint64, QString> rulings;
    for (const RowRuling &r : s.suspectedRulings)
        rulings.insert(r.row, r.ruling);
    for (const SuspectedDuplicate &d : s.suspectedDuplicates) {
        DuplicateCardData c;
        c.entry = d;
        c.candidates = counts.value(d.rowNumber);
        c.ruling = rulings.value(d.rowNumber, QStringLiteral("create"));
        c.mergeSelected = c.ruling == u"merge" && s.mergeTargets.value(d.rowNumber) == d.existingId;
        cards.append(c);
    }
    return cards;
}

QString duplicateHeadingText(qsizetype entries)
{
    return QStringLiteral("疑似重复 ") + QString::number(entries)
        + QStringLiteral(" 条 —— 以下行与已有客户相似但未精确命中，请逐行选择处理方式（默认新建）");
}

QString duplicateSideLine(const std::optional<QString> &phone, const std::optional<QString> &city)
{
    auto orDash = [](const std::optional<QString> &v) {
        return v && !v->isEmpty() ? *v : QStringLiteral("—");
    };
    return orDash(phone) + QStringLiteral(" · ") + orDash(city);
}

void DuplicateCardModel::setCards(QList<DuplicateCardData> cards)
{
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

int DuplicateCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant DuplicateCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QStringLiteral("第 ") + QString::number(m_cards.at(index.row()).entry.rowNumber) + QStringLiteral(" 行");
    return {};
}

QRect DuplicateCardDelegate::chipRect(const QRect &card, int chip)
{
    const int width = (card.width() - 24 - 16) / 3;
    return {card.left() + 12 + chip * (width + 8), card.bottom() - 52, width, 44};
}

QSize DuplicateCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), cardHeight};
}

void DuplicateCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const DuplicateCardModel *>(index.model());
    const DuplicateCardData &c = model->cardAt(index.row());
    const SuspectedDuplicate &e = c.entry;
    const AppPalette &p = AppPalette::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 4, 0, -4);
    fillRoundRect(*painter, card, 10, p.surface, p.border, 1);
    // First line: row, candidates, reason chip.
    int x = card.left() + 12;
    const int y = card.top() + 8;
    const TextStyle bold = textStyle(14, 700, p.textPrimary);
    painter->setFont(bold.font);
    painter->setPen(bold.color);
    const QString rowText = QStringLiteral("第 ") + QString::number(e.rowNumber) + QStringLiteral(" 行");
    painter->drawText(QRect(x, y, 200, 22), Qt::AlignVCenter | Qt::AlignLeft, rowText);
    x += QFontMetrics(bold.font).horizontalAdvance(rowText) + 10;
    if (c.candidates > 1) {
        const TextStyle muted = textStyle(12, 400, p.textTertiary);
        painter->setFont(muted.font);
        painter->setPen(muted.color);
        const QString text = QStringLiteral("该行有 ") + QString::number(c.candidates) + QStringLiteral(" 个疑似候选");
        painter->drawText(QRect(x, y, 200, 22), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += QFontMetrics(muted.font).horizontalAdvance(text) + 10;
    }
    {
        const TextStyle s = textStyle(11, 500, p.warning);
        painter->setFont(s.font);
        const QString text = duplicateReasonLabel(e) + QStringLiteral(" ") + percentText(e.similarity);
        const QRect chip(x, y + 2, QFontMetrics(s.font).horizontalAdvance(text) + 14, 18);
        fillRoundRect(*painter, chip, 9, withAlpha(p.warning, 0.12), QColor(), 0);
        painter->setPen(s.color);
        painter->drawText(chip, Qt::AlignCenter, text);
    }
    // Second line: the two sides.
    const int sideWidth = (card.width() - 24 - 32) / 2;
    auto side = [&](const QRect &box, const QString &label, const std::optional<QString> &name,
                    const std::optional<QString> &phone, const std::optional<QString> &city, bool highlighted) {
        fillRoundRect(*painter, box, 8, highlighted ? withAlpha(p.accent, 0.08) : p.surfaceRaised, QColor(), 0);
        const TextStyle l = textStyle(11, 600, p.textTertiary);
        painter->setFont(l.font);
        painter->setPen(l.color);
        painter->drawText(box.adjusted(8, 4, -8, 0), Qt::AlignTop | Qt::AlignLeft, label);
        const TextStyle n = textStyle(13, 600, p.textPrimary);
        painter->setFont(n.font);
        painter->setPen(n.color);
        const QString shownName = name && !name->isEmpty() ? *name : QStringLiteral("—");
        painter->drawText(box.adjusted(8, 20, -8, 0), Qt::AlignTop | Qt::AlignLeft,
                          QFontMetrics(n.font).elidedText(shownName, Qt::ElideRight, box.width() - 16));
        const TextStyle d = textStyle(12, 400, p.textSecondary);
        painter->setFont(d.font);
        painter->setPen(d.color);
        painter->drawText(box.adjusted(8, 40, -8, 0), Qt::AlignTop | Qt::AlignLeft,
                          QFontMetrics(d.font).elidedText(duplicateSideLine(phone, city), Qt::ElideRight, box.width() - 16));
    };
    const QRect left(card.left() + 12, card.top() + 36, sideWidth, 60);
    const QRect right(left.right() + 32, left.top(), sideWidth, 60);
    side(left, QStringLiteral("导入数据"), e.incomingName, e.incomingPhone, e.incomingCity, true);
    paintTintedIcon(*painter, glyphIcon(Glyph::arrowForward), QRectF(left.right() + 8, left.center().y() - 8, 16, 16),
                    p.textTertiary);
    side(right, QStringLiteral("已有客户"), e.existingName, e.existingPhone, e.existingCity, false);
    // Third line: the ruling chips.
    struct Chip
    {
        const char16_t *label;
        const char16_t *description;
        Glyph glyph;
        RoleFn role;
        bool selected;
    };
    const Chip chips[3] = {
        {u"合并", u"合并进此客户（补全空缺字段）", Glyph::copy, &AppPalette::success, c.mergeSelected},
        {u"跳过", u"不导入该行", Glyph::chevronRight, &AppPalette::warning, c.ruling == u"skip"},
        {u"新建", u"保留为独立客户", Glyph::add, &AppPalette::accent, c.ruling == u"create"},
    };
    for (int i = 0; i < 3; ++i) {
        const Chip &chip = chips[i];
        const QRect r = chipRect(card, i);
        const QColor color = p.*chip.role;
        fillRoundRect(*painter, r, 8, chip.selected ? withAlpha(color, 0.15) : QColor(Qt::transparent),
                      chip.selected ? withAlpha(color, 0.5) : p.border, 1);
        paintTintedIcon(*painter, glyphIcon(chip.glyph), QRectF(r.left() + 8, r.top() + 6, 16, 16),
                        chip.selected ? color : p.textTertiary);
        const TextStyle l = textStyle(13, 600, chip.selected ? color : p.textPrimary);
        painter->setFont(l.font);
        painter->setPen(l.color);
        painter->drawText(QRect(r.left() + 28, r.top() + 4, r.width() - 32, 20), Qt::AlignVCenter | Qt::AlignLeft,
                          QString::fromUtf16(chip.label));
        const TextStyle d = textStyle(11, 400, p.textTertiary);
        painter->setFont(d.font);
        painter->setPen(d.color);
        painter->drawText(QRect(r.left() + 8, r.top() + 24, r.width() - 16, 16), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(d.font).elidedText(QString::fromUtf16(chip.description), Qt::ElideRight,
                                                          r.width() - 16));
    }
    painter->restore();
}

namespace {

class MatchKeyOption : public Clickable
{
public:
    MatchKeyOption(QString key, QString label, QString description, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
        , m_key(std::move(key))
        , m_label(std::move(label))
        , m_description(std::move(description))
    {
        setObjectName(QStringLiteral("matchKey_") + m_key);
        setAccessibleName(m_label);
        setFixedSize(200, 64);
    }
    void setSelected(bool on)
    {
        m_selected = on;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundRect(painter, rect(), 8, m_selected ? withAlpha(p.accent, 0.08) : p.surface,
                      m_selected ? p.accent : p.border, 1);
        const QRectF mark(10, 12, 16, 16);
        painter.setPen(QPen(m_selected ? p.accent : p.textTertiary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.accent);
            painter.drawEllipse(mark.adjusted(4, 4, -4, -4));
        }
        const TextStyle l = textStyle(13, 600, p.textPrimary);
        painter.setFont(l.font);
        painter.setPen(l.color);
        painter.drawText(QRect(34, 8, width() - 40, 22), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        const TextStyle d = textStyle(11, 400, p.textSecondary);
        painter.setFont(d.font);
        painter.setPen(d.color);
        painter.drawText(QRect(10, 32, width() - 16, 26), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                         m_description);
    }

private:
    QString m_key;
    QString m_label;
    QString m_description;
    bool m_selected = false;
};

class DuplicateStepView : public ImportStepView
{
public:
    explicit DuplicateStepView(ImportWizard *wizard)
        : ImportStepView(wizard)
        , m_wizard(wizard)
    {
        setObjectName(QStringLiteral("importDuplicateStep"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *keyCard = new ImportBox(nullptr, 0, &AppPalette::border, 1, this);
        keyCard->column()->addWidget(importText(QStringLiteral("重复判定条件："), 14, 600, &AppPalette::textPrimary, keyCard));
        keyCard->column()->addWidget(
            importText(QStringLiteral("决定哪些行算「重复客户」。同名不同公司、一人多职等场景建议选更严格的组合键。"), 12, 400,
                       &AppPalette::textSecondary, keyCard, true));
        auto *options = new QWidget(keyCard);
        auto *optionRow = rowOf(options, 10);
        QPointer<ImportWizard> w(wizard);
        const QList<std::array<QString, 3>> keys{
            {QStringLiteral("name_norm"), QStringLiteral("仅名称"), QStringLiteral("同名即视为重复（默认）")},
            {QStringLiteral("name_norm,phone"), QStringLiteral("名称+手机号"), QStringLiteral("名称与手机号均相同才算重复（最严格）")},
            {QStringLiteral("phone"), QStringLiteral("手机号"), QStringLiteral("同号即视为重复")},
        };
        for (const auto &k : keys) {
            auto *option = new MatchKeyOption(k[0], k[1], k[2], [w, key = k[0]] {
                if (w) {
                    auto changing = w->changeMatchKey(key);
                    Q_UNUSED(changing);
                }
            }, options);
            m_options.append({k[0], option});
            optionRow->addWidget(option);
        }
        optionRow->addStretch(1);
        keyCard->column()->addWidget(options);
        column->addWidget(keyCard);

        m_spinner = centredBusyView(this);
        m_spinner->setObjectName(QStringLiteral("duplicateSpinner"));
        column->addWidget(m_spinner, 1);
        m_empty = tintedLine(Glyph::checkCircle, QStringLiteral("未检测到疑似重复客户"), &AppPalette::success, this,
                             QStringLiteral("noSuspectedDuplicates"));
        m_empty->column()->addWidget(importText(QStringLiteral("名称相似、同号不同名的行会列在这里供人工确认"), 12, 400,
                                                &AppPalette::textSecondary, m_empty));
        column->addWidget(m_empty);
        m_heading = new QWidget(this);
        auto *headingRow = rowOf(m_heading);
        headingRow->addWidget(importMark(Glyph::infoOutline, 16, &AppPalette::warning, m_heading), 0, Qt::AlignTop);
        m_headingText = importText(QString(), 13, 500, &AppPalette::warning, m_heading, true);
        m_headingText->setObjectName(QStringLiteral("duplicateHeading"));
        headingRow->addWidget(m_headingText, 1);
        column->addWidget(m_heading);
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("duplicateCards"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->viewport()->setAutoFillBackground(false);
        m_model = new DuplicateCardModel(m_list);
        m_list->setModel(m_model);
        m_list->setItemDelegate(new DuplicateCardDelegate(m_list));
        m_list->viewport()->installEventFilter(this);
        column->addWidget(m_list, 1);
        m_rest = new QWidget(this);
        column->addWidget(m_rest, 1);
    }

    void render(const ImportWizardState &s) override
    {
        for (const auto &[key, option] : m_options)
            static_cast<MatchKeyOption *>(option)->setSelected(key == s.matchKey);
        const bool busy = s.isRefreshingPreview;
        const bool none = s.suspectedDuplicates.empty();
        m_spinner->setVisible(busy);
        m_empty->setVisible(!busy && none);
        m_heading->setVisible(!busy && !none);
        m_list->setVisible(!busy && !none);
        m_rest->setVisible(!busy && none);
        if (busy)
            return;
        m_headingText->setPlainText(duplicateHeadingText(qsizetype(s.suspectedDuplicates.size())));
        m_model->setCards(duplicateCardsOf(s));
    }

    // The chip `chip` (0 merge, 1 skip, 2 create) of the model row `row`: what a tap does.
    void tapChip(int row, int chip)
    {
        if (row < 0 || row >= m_model->rowCount() || !m_wizard)
            return;
        const SuspectedDuplicate &e = m_model->cardAt(row).entry;
        static const QString rulings[3] = {QStringLiteral("merge"), QStringLiteral("skip"), QStringLiteral("create")};
        m_wizard->setRuling(e.rowNumber, rulings[chip], chip == 0 ? std::optional<QString>(e.existingId) : std::nullopt);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = m_list->indexAt(at);
            if (index.isValid()) {
                const QRect card = m_list->visualRect(index).adjusted(0, 4, 0, -4);
                for (int chip = 0; chip < 3; ++chip) {
                    if (DuplicateCardDelegate::chipRect(card, chip).contains(at)) {
                        tapChip(index.row(), chip);
                        return true;
                    }
                }
            }
        }
        return ImportStepView::eventFilter(watched, event);
    }

private:
    QPointer<ImportWizard> m_wizard;
    QList<QPair<QString, QWidget *>> m_options;
    QWidget *m_spinner;
    ImportBox *m_empty;
    QWidget *m_heading;
    StyledLabel *m_headingText;
    QListView *m_list;
    DuplicateCardModel *m_model;
    QWidget *m_rest = nullptr; // takes the room the list would have
};

} // namespace

// ---------------------------------------------------------------- step 4 and 5

QString importModeTitle(const QString &mode)
{
    return mode == u"create_and_update" ? QStringLiteral("新增并更新") : QStringLiteral("仅新增（安全模式）");
}

QString importModeConfirmText(const QString &mode)
{
    return mode == u"create_only" ? QStringLiteral("仅新增") : QStringLiteral("新增并更新");
}

QString duplicateHandlingConfirmText(const QString &handling)
{
    if (handling == u"overwrite")
        return QStringLiteral("覆盖");
    if (handling == u"merge")
        return QStringLiteral("合并");
    return QStringLiteral("跳过");
}

QString previewHeadingText(qsizetype rows, qint64 total)
{
    return QStringLiteral("数据预览（前 ") + QString::number(std::min<qsizetype>(rows, 10)) + QStringLiteral(" 条 · 共 ")
        + QString::number(total) + QStringLiteral(" 条）");
}

QString creditEstimateText(qint64 rows)
{
    return QStringLiteral("预计消耗: ") + QString::number(double(rows) * 0.1, 'f', 1) + QStringLiteral(" 积分");
}

namespace {

// The preview table: a heading row and at most 10 rows, painted in one go.
class PreviewTable : public QWidget
{
public:
    explicit PreviewTable(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("previewTable"));
    }
    void setContent(QStringList labels, QList<QStringList> rows)
    {
        m_labels = std::move(labels);
        m_rows = std::move(rows);
        setFixedSize(std::max(1, int(m_labels.size())) * kColumn, (int(m_rows.size()) + 1) * kRow + 1);
        update();
    }
    [[nodiscard]] const QList<QStringList> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), kRow), withAlpha(p.accent, 0.08));
        const TextStyle head = textStyle(12, 600, p.textPrimary);
        const TextStyle cell = textStyle(12, 400, p.textPrimary);
        for (int c = 0; c < m_labels.size(); ++c) {
            painter.setFont(head.font);
            painter.setPen(head.color);
            painter.drawText(QRect(c * kColumn + 8, 0, kColumn - 16, kRow), Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(head.font).elidedText(m_labels.at(c), Qt::ElideRight, kColumn - 16));
            painter.setFont(cell.font);
            painter.setPen(cell.color);
            for (int r = 0; r < m_rows.size(); ++r)
                painter.drawText(QRect(c * kColumn + 8, (r + 1) * kRow, kColumn - 16, kRow),
                                 Qt::AlignVCenter | Qt::AlignLeft,
                                 QFontMetrics(cell.font).elidedText(m_rows.at(r).value(c), Qt::ElideRight, kColumn - 16));
        }
        painter.setPen(p.border);
        for (int r = 0; r <= m_rows.size() + 1; ++r)
            painter.drawLine(0, r * kRow, width(), r * kRow);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    static constexpr int kColumn = 120;
    static constexpr int kRow = 32;
    QStringList m_labels;
    QList<QStringList> m_rows;
};

class ChoiceCard : public Clickable
{
public:
    ChoiceCard(QString title, QString description, bool radio, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
        , m_title(std::move(title))
        , m_description(std::move(description))
        , m_radio(radio)
    {
        setAccessibleName(m_title);
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSelected(bool on)
    {
        m_selected = on;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QSize sizeHint() const override { return {180, 52}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundRect(painter, rect(), 8, m_selected && !m_radio ? withAlpha(p.accent, 0.08) : p.surface,
                      m_selected ? p.accent : p.border, 1);
        int x = 12;
        if (m_radio) {
            const QRectF mark(12, height() / 2.0 - 8, 16, 16);
            painter.setPen(QPen(m_selected ? p.accent : p.textTertiary, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
            if (m_selected) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(p.accent);
                painter.drawEllipse(mark.adjusted(4, 4, -4, -4));
            }
            x = 38;
        }
        const TextStyle t = textStyle(13, 600, m_selected && !m_radio ? p.accent : p.textPrimary);
        painter.setFont(t.font);
        painter.setPen(t.color);
        painter.drawText(QRect(x, 6, width() - x - 8, 20), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        const TextStyle d = textStyle(11, 400, p.textSecondary);
        painter.setFont(d.font);
        painter.setPen(d.color);
        painter.drawText(QRect(x, 26, width() - x - 8, 20), Qt::AlignVCenter | Qt::AlignLeft, m_description);
    }

private:
    QString m_title;
    QString m_description;
    bool m_radio;
    bool m_selected = false;
};

QWidget *countRow(Glyph glyph, RoleFn role, const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = rowOf(w, 6);
    row->addWidget(importMark(glyph, 16, role, w));
    row->addWidget(importText(text, 13, 500, &AppPalette::textPrimary, w));
    return w;
}

class PreviewStepView : public ImportStepView
{
public:
    explicit PreviewStepView(ImportWizard *wizard)
        : ImportStepView(wizard)
        , m_wizard(wizard)
    {
        setObjectName(QStringLiteral("importPreviewStep"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        QScrollArea *scroll = verticalScrollArea(this);
        auto *body = new QWidget(scroll);
        m_column = new QVBoxLayout(body);
        m_column->setContentsMargins(0, 0, 0, 8);
        m_column->setSpacing(10);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        m_body = body;
    }

    void render(const ImportWizardState &s) override
    {
        clearLayout(m_column);
        QWidget *b = m_body;
        QPointer<ImportWizard> w(m_wizard);
        if (s.mappingSummary) {
            m_column->addWidget(tintedLine(Glyph::infoOutline,
                                           QStringLiteral("将导入 ") + QString::number(s.mappingSummary->mappedCount)
                                               + QStringLiteral(" 列 · 未映射 ") + QString::number(s.mappingSummary->unmappedCount)
                                               + QStringLiteral(" 列 · 本次不导入 ")
                                               + QString::number(s.mappingSummary->previewOnlyCount) + QStringLiteral(" 列"),
                                           &AppPalette::accent, b, QStringLiteral("previewSummary")));
        }
        auto *check = new ImportBox(nullptr, 0, &AppPalette::border, 1, b);
        check->setObjectName(QStringLiteral("previewChecks"));
        check->column()->addWidget(importText(QStringLiteral("数据检查结果："), 14, 600, &AppPalette::textPrimary, check));
        auto *counts = new QWidget(check);
        auto *countLine = rowOf(counts, 24);
        auto count = [](const QString &label, qint64 n) {
            return label + QStringLiteral(": ") + QString::number(n) + QStringLiteral(" 条");
        };
        countLine->addWidget(countRow(Glyph::checkCircle, &AppPalette::success, count(QStringLiteral("有效数据"), s.validCount), counts));
        countLine->addWidget(countRow(Glyph::warning, &AppPalette::warning, count(QStringLiteral("重复数据"), s.duplicateCount), counts));
        countLine->addWidget(countRow(Glyph::errorOutline, &AppPalette::danger, count(QStringLiteral("无效数据"), s.errorCount), counts));
        countLine->addStretch(1);
        check->column()->addWidget(counts);
        m_column->addWidget(check);

        m_column->addWidget(importText(QStringLiteral("导入模式："), 14, 600, &AppPalette::textPrimary, b));
        for (const auto &[mode, description] :
             {std::pair{QStringLiteral("create_only"), QStringLiteral("已存在的公司将被跳过")},
              std::pair{QStringLiteral("create_and_update"), QStringLiteral("已存在的公司将被更新")}}) {
            auto *option = new ChoiceCard(importModeTitle(mode), description, true, [w, mode] {
                if (w)
                    w->setImportMode(mode);
            }, b);
            option->setObjectName(QStringLiteral("importMode_") + mode);
            option->setSelected(s.importMode == mode);
            m_column->addWidget(option);
        }
        if (s.importMode == u"create_and_update") {
            m_column->addWidget(importText(QStringLiteral("重复数据处理方式："), 14, 600, &AppPalette::textPrimary, b));
            auto *chips = new QWidget(b);
            auto *chipRow = rowOf(chips, 8);
            for (const auto &[value, title, description] :
                 {std::tuple{QStringLiteral("skip"), QStringLiteral("跳过"), QStringLiteral("保留原有数据")},
                  std::tuple{QStringLiteral("overwrite"), QStringLiteral("覆盖"), QStringLiteral("用新数据替换")},
                  std::tuple{QStringLiteral("merge"), QStringLiteral("合并"), QStringLiteral("合并新旧数据")}}) {
                auto *chip = new ChoiceCard(title, description, false, [w, value] {
                    if (w)
                        w->setDuplicateHandling(value);
                }, chips);
                chip->setObjectName(QStringLiteral("duplicateHandling_") + value);
                chip->setSelected(s.duplicateHandling == value);
                chipRow->addWidget(chip);
            }
            m_column->addWidget(chips);
        }
        auto *heading = importText(previewHeadingText(qsizetype(s.previewRows.size()), s.totalCount), 14, 600,
                                   &AppPalette::textPrimary, b);
        heading->setObjectName(QStringLiteral("previewHeading"));
        m_column->addWidget(heading);
        const QStringList columns = s.previewColumns.isEmpty() ? derivePreviewColumns(s.previewRows) : s.previewColumns;
        QStringList labels;
        for (const QString &c : columns)
            labels.append(importColumnLabel(c, s.customFieldDefs));
        if (!columns.isEmpty()) {
            auto *line = importText(QStringLiteral("列：") + labels.join(QStringLiteral("、")), 12, 400,
                                    &AppPalette::textSecondary, b, true);
            line->setObjectName(QStringLiteral("previewColumnsLine"));
            m_column->addWidget(line);
        }
        if (s.isRefreshingPreview) {
            m_column->addWidget(centredBusyView(b));
        } else if (!s.previewRows.empty() && !columns.isEmpty()) {
            QList<QStringList> rows;
            for (std::size_t r = 0; r < std::min<std::size_t>(10, s.previewRows.size()); ++r) {
                QStringList cells;
                for (const QString &c : columns)
                    cells.append(previewCellText(s.previewRows[r], c));
                rows.append(cells);
            }
            auto *area = new QScrollArea(b);
            area->setFrameShape(QFrame::NoFrame);
            area->setWidgetResizable(false);
            auto *table = new PreviewTable(area);
            table->setContent(labels, rows);
            area->setWidget(table);
            const QScreen *screen = this->screen();
            const int cap = screen ? int(screen->availableGeometry().height() * 0.4) : 400;
            area->setFixedHeight(std::min(cap, table->height() + 16));
            m_column->addWidget(area);
        } else {
            auto *empty = new ImportBox(nullptr, 0, &AppPalette::border, 1, b);
            empty->setObjectName(QStringLiteral("previewEmpty"));
            empty->setFixedHeight(120);
            auto *text = importText(s.previewRows.empty() ? QStringLiteral("暂无预览数据")
                                                          : QStringLiteral("请先在映射步骤选择要导入的字段"),
                                    13, 400, &AppPalette::textSecondary, empty);
            text->setAlignment(Qt::AlignCenter);
            empty->column()->addWidget(text);
            m_column->addWidget(empty);
        }
        m_column->addStretch(1);
        showLaidOut(m_column);
    }

private:
    QPointer<ImportWizard> m_wizard;
    QWidget *m_body;
    QVBoxLayout *m_column;
};

QWidget *summaryRow(const QString &label, const QString &value, QWidget *parent, RoleFn valueRole = &AppPalette::textPrimary)
{
    auto *w = new QWidget(parent);
    auto *row = rowOf(w);
    row->addWidget(importText(label, 13, 400, &AppPalette::textSecondary, w), 1);
    auto *v = importText(value, 13, 600, valueRole, w);
    v->setObjectName(QStringLiteral("value_") + label);
    row->addWidget(v);
    return w;
}

class ProgressBar : public QWidget
{
public:
    explicit ProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("importProgressBar"));
        setFixedSize(280, 6);
        startTimer(40);
    }
    void setProgress(double value) { m_value = value; update(); }
    [[nodiscard]] bool isDeterminate() const { return m_value > 0 && m_value < 1; }

protected:
    void timerEvent(QTimerEvent *) override
    {
        if (!isDeterminate() && isVisible()) {
            m_phase = (m_phase + 6) % (width() + 80);
            update();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundRect(painter, rect(), 3, withAlpha(p.accent, 0.15), QColor(), 0);
        if (isDeterminate())
            fillRoundRect(painter, QRectF(0, 0, width() * m_value, height()), 3, p.accent, QColor(), 0);
        else
            fillRoundRect(painter, QRectF(m_phase - 80, 0, 80, height()).intersected(rect()), 3, p.accent, QColor(), 0);
    }

private:
    double m_value = 0;
    int m_phase = 0;
};

class FinalStepView : public ImportStepView
{
public:
    FinalStepView(ImportWizard *wizard, QString kind)
        : ImportStepView(wizard)
        , m_wizard(wizard)
        , m_kind(std::move(kind))
    {
        setObjectName(QStringLiteral("importFinal_") + m_kind);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(12);
    }

    void render(const ImportWizardState &s) override
    {
        clearLayout(m_column);
        if (m_kind == u"result")
            renderResult(s);
        else if (m_kind == u"progress")
            renderProgress(s);
        else
            renderConfirm(s);
        showLaidOut(m_column);
    }

private:
    void renderConfirm(const ImportWizardState &s)
    {
        QPointer<ImportWizard> w(m_wizard);
        const qint64 rows = s.finalRowCount();
        auto *card = new ImportBox(nullptr, 0, &AppPalette::border, 1, this);
        auto *title = new QWidget(card);
        auto *titleRow = rowOf(title);
        titleRow->addWidget(importMark(Glyph::infoOutline, 18, &AppPalette::accent, title));
        titleRow->addWidget(importText(QStringLiteral("导入确认"), 15, 600, &AppPalette::textPrimary, title), 1);
        card->column()->addWidget(title);
        card->column()->addWidget(summaryRow(QStringLiteral("导入数量"), QString::number(rows) + QStringLiteral(" 条"), card));
        card->column()->addWidget(summaryRow(QStringLiteral("导入模式"), importModeConfirmText(s.importMode), card));
        card->column()->addWidget(summaryRow(QStringLiteral("重复处理"), duplicateHandlingConfirmText(s.duplicateHandling), card));
        m_column->addWidget(card);
        if (s.aiAnalysisEnabled) {
            auto *ai = new ImportBox(&AppPalette::accent, 0.08, nullptr, 0, this);
            ai->setObjectName(QStringLiteral("aiNote"));
            auto *line = new QWidget(ai);
            auto *row = rowOf(line);
            row->addWidget(importMark(Glyph::sparkle, 18, &AppPalette::accent, line));
            auto *texts = new QWidget(line);
            auto *tc = new QVBoxLayout(texts);
            tc->setContentsMargins(0, 0, 0, 0);
            tc->addWidget(importText(QStringLiteral("AI增强处理已开启"), 13, 600, &AppPalette::textPrimary, texts));
            tc->addWidget(importText(QStringLiteral("数据清洗、格式标准化"), 12, 400, &AppPalette::textSecondary, texts));
            row->addWidget(texts, 1);
            auto *chip = importText(creditEstimateText(rows), 12, 600, &AppPalette::accent, line);
            chip->setObjectName(QStringLiteral("creditEstimate"));
            row->addWidget(chip);
            ai->column()->addWidget(line);
            m_column->addWidget(ai);
        }
        // After an unanswered import the history comes first: the rows may be in.
        const bool historyFirst = s.lastImportUnknown && !s.historySeenSinceUnknown;
        if (s.lastImportUnknown)
            m_column->addWidget(tintedLine(Glyph::warning,
                                           QStringLiteral("上次导入结果未知：") + s.lastImportError.value_or(QString())
                                               + (historyFirst
                                                      ? QStringLiteral("\n请先查看导入历史，确认其中没有本次导入后再重试")
                                                      : QStringLiteral("\n导入历史中没有本次导入时，可点击「确认导入」重试")),
                                           &AppPalette::warning, this, QStringLiteral("lastImportError")));
        else if (s.lastImportError && !s.lastImportError->isEmpty())
            m_column->addWidget(tintedLine(Glyph::errorOutline,
                                           QStringLiteral("上次导入失败：") + *s.lastImportError
                                               + QStringLiteral("\n可点击「确认导入」重试"),
                                           &AppPalette::danger, this, QStringLiteral("lastImportError")));
        auto *start = new CorvanaButton(
            historyFirst ? QStringLiteral("查看导入历史") : QStringLiteral("确认导入"),
            [w] {
                if (w) {
                    auto importing = w->startImport();
                    Q_UNUSED(importing);
                }
            },
            CorvanaButtonVariant::primary, CorvanaButtonSize::large, this);
        start->setObjectName(QStringLiteral("startImport"));
        start->setEnabled(rows >= 1);
        m_column->addWidget(start, 0, Qt::AlignHCenter);
        m_column->addStretch(1);
    }

    void renderProgress(const ImportWizardState &s)
    {
        m_column->addStretch(1);
        m_column->addWidget(new BusyRing(40, this), 0, Qt::AlignHCenter);
        m_column->addWidget(importText(QStringLiteral("正在导入..."), 16, 600, &AppPalette::textPrimary, this), 0,
                            Qt::AlignHCenter);
        auto *bar = new ProgressBar(this);
        bar->setProgress(s.importProgress);
        m_column->addWidget(bar, 0, Qt::AlignHCenter);
        if (bar->isDeterminate()) {
            auto *percent = importText(QString::number(qint64(s.importProgress * 100)) + QStringLiteral("%"), 13, 500,
                                       &AppPalette::textSecondary, this);
            percent->setObjectName(QStringLiteral("importPercent"));
            m_column->addWidget(percent, 0, Qt::AlignHCenter);
        }
        m_column->addWidget(importText(QStringLiteral("请勿关闭此页面，导入将自动完成"), 12, 400, &AppPalette::textTertiary, this),
                            0, Qt::AlignHCenter);
        m_column->addStretch(1);
    }

    void renderResult(const ImportWizardState &s)
    {
        const Json &r = *s.importResult;
        const bool success = r.is_object() && r.value("success", Json()).is_boolean() && r.value("success", false);
        auto intOf = [&r](const char *key) -> qint64 {
            const Json v = r.is_object() ? r.value(key, Json()) : Json();
            return v.is_number() ? qint64(v.get<double>()) : 0;
        };
        const Json errors = r.is_object() ? r.value("errors", Json()) : Json();
        m_column->addStretch(1);
        auto *circle = new ImportBox(success ? &AppPalette::success : &AppPalette::danger, 0.12, nullptr, 0, this);
        circle->setFixedSize(80, 80);
        circle->setRadius(40);
        circle->column()->addWidget(importMark(success ? Glyph::check : Glyph::close, 36,
                                               success ? &AppPalette::success : &AppPalette::danger, circle),
                                    0, Qt::AlignCenter);
        m_column->addWidget(circle, 0, Qt::AlignHCenter);
        auto *title = importText(success ? QStringLiteral("导入成功！") : QStringLiteral("导入失败"), 20, 700,
                                 &AppPalette::textPrimary, this);
        title->setObjectName(QStringLiteral("resultTitle"));
        m_column->addWidget(title, 0, Qt::AlignHCenter);
        auto *card = new ImportBox(nullptr, 0, &AppPalette::border, 1, this);
        card->setFixedWidth(320);
        card->column()->addWidget(summaryRow(QStringLiteral("新增"), QString::number(intOf("imported")) + QStringLiteral(" 条"),
                                             card, &AppPalette::success));
        card->column()->addWidget(summaryRow(QStringLiteral("更新"), QString::number(intOf("updated")) + QStringLiteral(" 条"),
                                             card, &AppPalette::accent));
        card->column()->addWidget(summaryRow(QStringLiteral("跳过"), QString::number(intOf("skipped")) + QStringLiteral(" 条"),
                                             card, &AppPalette::warning));
        m_column->addWidget(card, 0, Qt::AlignHCenter);
        if (errors.is_array() && !errors.empty()) {
            auto *line = importText(QStringLiteral("有 ") + QString::number(errors.size()) + QStringLiteral(" 条数据导入失败"), 13,
                                    500, &AppPalette::danger, this);
            line->setObjectName(QStringLiteral("resultErrors"));
            m_column->addWidget(line, 0, Qt::AlignHCenter);
        }
        QPointer<ImportWizard> w(m_wizard);
        auto *buttons = new QWidget(this);
        auto *row = rowOf(buttons, 12);
        auto *back = new CorvanaButton(QStringLiteral("返回列表"), [w] {
            if (w)
                w->returnToList();
        }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium, buttons);
        back->setObjectName(QStringLiteral("returnToList"));
        auto *again = new CorvanaButton(QStringLiteral("继续导入"), [w] {
            if (w)
                w->reset();
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, buttons);
        again->setObjectName(QStringLiteral("importAgain"));
        row->addWidget(back);
        row->addWidget(again);
        m_column->addWidget(buttons, 0, Qt::AlignHCenter);
        m_column->addStretch(1);
    }

    QPointer<ImportWizard> m_wizard;
    QString m_kind;
    QVBoxLayout *m_column;
};

} // namespace

QString importStepViewKind(const ImportWizardState &s)
{
    switch (s.currentStep) {
    case 0: return QStringLiteral("upload");
    case 1: return s.isAnalyzing || s.analysisError ? QStringLiteral("analysis") : QStringLiteral("mapping");
    case 2: return QStringLiteral("duplicates");
    case 3: return QStringLiteral("preview");
    default: break;
    }
    if (s.importResult)
        return QStringLiteral("result");
    if (s.isImporting)
        return QStringLiteral("progress");
    return QStringLiteral("confirm");
}

ImportStepView *createImportStepView(const QString &kind, ImportWizard *wizard)
{
    if (kind == u"upload")
        return new UploadStepView(wizard);
    if (kind == u"analysis")
        return new AnalysisPanelView(wizard);
    if (kind == u"mapping")
        return new MappingStepView(wizard);
    if (kind == u"duplicates")
        return new DuplicateStepView(wizard);
    if (kind == u"preview")
        return new PreviewStepView(wizard);
    return new FinalStepView(wizard, kind);
}

} // namespace corvana

#include "moc_import_steps.cpp"
