#include "app/agent/models/model_editor_dialog.h"

#include "app/agent/llm/clients/provider_models.h"
#include "app/agent/models/model_id_list.h"
#include "app/agent/models/model_settings_page.h"
#include "app/agent/models/model_widgets.h"
#include "app/ui_kit/api_key_field.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int leftPaneWidth = 256;
constexpr int editorWidth = 800;
constexpr int tileWidth = 116;
constexpr int listMaxHeight = 220;

StyledLabel *editorText(const QString &text, int size, int weight, QColor AppPalette::*role)
{
    auto *label = new StyledLabel(text, [size, weight, role](const AppPalette &pal) {
        return textStyle(size, weight, pal.*role);
    });
    label->setWordWrap(true);
    return label;
}

// One vendor tile of the add mode's left pane.
class VendorTile : public Clickable
{
public:
    VendorTile(const ModelProvider &vendor, bool selected, std::function<void()> onTap)
        : Clickable(std::move(onTap))
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("vendor_tile_") + vendor.provider_code);
        setFixedWidth(tileWidth);
        setAccessibleName(vendor.name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        if (vendor.provider_code == QLatin1String(customProviderCode)) {
            column->addWidget(new GlyphMark(Glyph::category, 22, [](const AppPalette &pal) { return pal.textSecondary; }));
        } else {
            column->addWidget(new ProviderAvatarMark(vendor.provider_code, vendor.name, 22));
        }
        StyledLabel *name = editorText(vendor.name, 12, 600, &AppPalette::textPrimary);
        name->setMaxLines(2);
        column->addWidget(name);
        const QString description = vendor.description.value_or(QString());
        if (!description.isEmpty() && vendor.provider_code != QLatin1String(customProviderCode)) {
            StyledLabel *desc = editorText(description, 11, 400, &AppPalette::textTertiary);
            desc->setMaxLines(4);
            column->addWidget(desc);
        }
        column->addStretch(1);
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = AppPalette::of(this);
        QPainter p(this);
        const QColor fill = m_selected ? pal.accentTint : (isHovered() ? pal.surfaceHover : pal.surface);
        paintFramedBox(p, this, fill, m_selected ? pal.accent : pal.border, 8);
    }

private:
    bool m_selected;
};

// The "高级设置" header: a chevron and the title.
class SectionToggle : public Clickable
{
public:
    SectionToggle(QString title, bool open, std::function<void()> onTap)
        : Clickable(std::move(onTap))
        , m_title(std::move(title))
        , m_open(open)
    {
        setObjectName(QStringLiteral("editor_advanced_toggle"));
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintGlyph(p, m_open ? Glyph::arrowUp : Glyph::arrowDown, QRectF(0, 6, 16, 16), pal.textSecondary);
        const TextStyle style = textStyle(13, 600, pal.textPrimary);
        p.setFont(style.font);
        p.setPen(style.color);
        p.drawText(QRect(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }

private:
    QString m_title;
    bool m_open;
};

void clearBox(QWidget *host)
{
    if (!host || !host->layout())
        return;
    while (QLayoutItem *item = host->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

ModelEditorDialog::ModelEditorDialog(std::optional<UserModel> model, std::function<void()> onSaved, QWidget *parent)
    : QWidget(parent)
    , m_run(ModelEditorRun::Hooks{})
    , m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("model_editor_dialog"));
    QPointer<ModelEditorDialog> self(this);
    ModelEditorRun::Hooks hooks;
    hooks.alive = [self] { return !self.isNull() && !self->m_closing; };
    hooks.changed = [self] {
        if (self)
            self->refreshState();
    };
    hooks.success = [self](const QString &text) {
        if (self)
            showSuccessToast(self, text);
    };
    hooks.saved = [self] {
        if (!self)
            return;
        if (self->m_onSaved)
            self->m_onSaved();
        self->finishClose();
    };
    m_run = ModelEditorRun(std::move(hooks));
    m_run.form.editing = std::move(model);

    m_listModel = new ModelIdListModel(this);
    m_filter = new ModelIdFilter(this);
    m_filter->setSourceModel(m_listModel);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(editorText(QStringLiteral("保存后本机直连（0 积分，离线可用）与企业端云端转发双通道生效。保存时自动测试连接，测试通过才会保存。"),
                                 12, 400, &AppPalette::textSecondary));
    m_noticeLabel = editorText(QString(), 12, 500, &AppPalette::warning);
    m_noticeLabel->setObjectName(QStringLiteral("editor_vendor_notice"));
    m_noticeLabel->hide();
    column->addWidget(m_noticeLabel);
    m_busy = centredBusyView(nullptr, 24);
    column->addWidget(m_busy);
    m_bodyRow = new QWidget;
    m_bodyRow->setMinimumHeight(420);
    auto *row = new QHBoxLayout(m_bodyRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_left = new QWidget;
    m_left->setFixedWidth(leftPaneWidth);
    new QVBoxLayout(m_left);
    m_left->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_left, 0, Qt::AlignTop);
    m_formHost = new QWidget;
    // The form takes the width the vendor pane leaves; its fields elide, never push it wider.
    m_formHost->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new QVBoxLayout(m_formHost);
    m_formHost->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_formHost, 1);
    m_bodyRow->hide();
    column->addWidget(m_bodyRow, 1);

    m_testButton = new CorvanaButton(QStringLiteral("测试连接"), [this] { auto testing = runTest(); },
                                     CorvanaButtonVariant::secondary);
    m_testButton->setObjectName(QStringLiteral("editor_test"));
    m_cancelButton = new CorvanaButton(QStringLiteral("取消"), [this] { auto closing = attemptClose(); },
                                       CorvanaButtonVariant::ghost);
    m_cancelButton->setObjectName(QStringLiteral("editor_cancel"));
    m_saveButton = new CorvanaButton(m_run.form.isEdit() ? QStringLiteral("保存修改") : QStringLiteral("保存"),
                                     [this] { auto saving = runSave(); }, CorvanaButtonVariant::primary);
    m_saveButton->setObjectName(QStringLiteral("editor_save"));
    refreshState();
    auto loading = loadCatalog();
}

ModelEditorDialog::~ModelEditorDialog() = default;

QList<QWidget *> ModelEditorDialog::actions() const
{
    return {m_testButton, m_cancelButton, m_saveButton};
}

QCoro::Task<> ModelEditorDialog::loadCatalog()
{
    QPointer<ModelEditorDialog> self(this);
    std::optional<ModelProviderCatalog> catalog = co_await fetchModelProviderCatalog();
    if (!self || m_closing)
        co_return;
    m_catalog = std::move(catalog);
    m_catalogLoading = false;
    if (m_run.form.editing)
        applyModel();
    m_busy->hide();
    m_bodyRow->show();
    rebuildLeft();
    rebuildForm();
    refreshState();
    takeBaselineLater();
}

void ModelEditorDialog::takeBaselineLater()
{
    QPointer<ModelEditorDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_baseline = modelFormSnapshot(self->m_run.form);
    });
}

void ModelEditorDialog::applyModel()
{
    const UserModel &m = *m_run.form.editing;
    const ModelProvider *found = nullptr;
    if (m_catalog)
        for (const ModelProvider &p : m_catalog->builtin)
            if (p.source == QLatin1String("builtin") && p.provider_code == m.provider_code)
                found = &p;
    if (found) {
        m_run.form.vendor = *found;
    } else if (m.provider_source == QLatin1String("builtin")) {
        m_run.form.vendor.reset();
        m_vendorNotice = QStringLiteral("模型厂商「") + m.provider_code +
                         QStringLiteral("」不在当前可用目录中，编辑已禁用；如需调整请删除后重新添加。");
    } else {
        m_run.form.vendor = customRelayProvider();
    }
    m_run.form.customProtocol = m.protocol;
    m_run.form.baseUrl = m.base_url.value_or(found ? found->default_base_url : QString());
    m_run.form.modelName = m.model_id;
    m_run.form.modelType = m.supports_vision ? QStringLiteral("vision") : QStringLiteral("text");
    m_run.form.supportsTools = m.supports_tools;
}

void ModelEditorDialog::selectVendor(const QString &providerCode)
{
    if (providerCode == QLatin1String(customProviderCode)) {
        m_run.form.vendor = customRelayProvider();
        m_run.form.baseUrl.clear();
    } else {
        const ModelProvider *found = m_catalog ? m_catalog->find(providerCode) : nullptr;
        if (!found)
            return;
        m_run.form.vendor = *found;
        m_run.form.baseUrl = found->default_base_url;
    }
    m_run.form.customProtocol = QStringLiteral("openai_chat");
    m_run.clearErrorText();
    rebuildLeft();
    rebuildForm();
    refreshState();
    takeBaselineLater();
}

void ModelEditorDialog::applyGuess()
{
    const std::optional<QString> guess = guessProvider(m_run.form.apiKey, m_run.form.baseUrl);
    if (!guess || m_run.form.isEdit() || !m_run.form.vendor || m_run.form.vendor->isCustom())
        return;
    if (*guess == m_run.form.vendor->provider_code || !m_run.form.modelName.trimmed().isEmpty())
        return;
    if (!m_catalog || !m_catalog->find(*guess))
        return;
    selectVendor(*guess);
    // The key field was rebuilt under the user's typing.
    if (m_keyField && m_keyField->lineEdit()) {
        m_keyField->lineEdit()->setFocus();
        m_keyField->lineEdit()->end(false);
    }
}

void ModelEditorDialog::typeApiKey(const QString &text)
{
    if (m_writingFields)
        return;
    m_run.form.apiKey = text;
    applyGuess();
}

void ModelEditorDialog::typeBaseUrl(const QString &text)
{
    if (m_writingFields)
        return;
    m_run.form.baseUrl = text;
    applyGuess();
}

void ModelEditorDialog::inferFrom(const QString &modelId)
{
    m_run.form.modelType = inferModelCapability(modelId) ? QStringLiteral("vision") : QStringLiteral("text");
}

void ModelEditorDialog::typeModelName(const QString &text)
{
    if (m_writingFields)
        return;
    m_run.form.modelName = text;
    m_listModel->clearSelection();
    m_run.form.selectedIds.clear();
    if (!text.trimmed().isEmpty())
        inferFrom(text.trimmed());
    if (m_chooser && !m_listShown) {
        rebuildForm();
        if (m_modelField && m_modelField->lineEdit()) {
            m_modelField->lineEdit()->setFocus();
            m_modelField->lineEdit()->end(false);
        }
    }
    refreshState();
}

void ModelEditorDialog::toggleModelId(const QString &id)
{
    const bool ticked = m_listModel->toggle(id);
    if (ticked) {
        m_run.form.modelName = id;
        inferFrom(id);
        if (m_modelField) {
            m_writingFields = true;
            m_modelField->setText(id);
            m_writingFields = false;
        }
    }
    m_run.form.selectedIds = m_listModel->selection();
    refreshState();
}

void ModelEditorDialog::setSearchText(const QString &text)
{
    m_filter->setSearch(text);
}

void ModelEditorDialog::pickRecommended(std::optional<RecommendedModel> model)
{
    m_listModel->clearSelection();
    m_run.form.selectedIds.clear();
    if (model) {
        m_run.form.modelName = model->modelId();
        inferFrom(model->modelId());
    } else {
        m_run.form.modelName.clear();
    }
    rebuildForm();
    refreshState();
}

QString ModelEditorDialog::selectionBadge() const
{
    const qsizetype n = m_run.form.selectedIds.size();
    return n >= 2 ? QStringLiteral("已选 ") + QString::number(n) + QStringLiteral(" 个（保存时批量添加）") : QString();
}

QStringList ModelEditorDialog::vendorTiles() const
{
    QStringList out;
    for (VendorTile *tile : m_left->findChildren<VendorTile *>())
        if (!tile->isHidden())
            out << tile->objectName().mid(QStringLiteral("vendor_tile_").size());
    return out;
}

bool ModelEditorDialog::isDirty() const
{
    return modelFormSnapshot(m_run.form) != m_baseline;
}

void ModelEditorDialog::setAdvancedOpen(bool open)
{
    m_advancedOpen = open;
    rebuildForm();
    refreshState();
}

QCoro::Task<> ModelEditorDialog::fetchModelList()
{
    QPointer<ModelEditorDialog> self(this);
    m_fetching = true;
    m_listError.clear();
    refreshState();
    const ModelForm snapshot = m_run.form;
    const ProviderModelListResult result = co_await fetchProviderModels(effectiveProtocol(snapshot), effectiveBaseUrl(snapshot),
                                                                        snapshot.apiKey.trimmed());
    if (!self || m_closing)
        co_return;
    m_fetching = false;
    m_listModel->setIds(result.ok ? result.models : QStringList());
    m_listShown = !m_listModel->ids().isEmpty();
    m_listError = result.ok ? QString() : result.error.value_or(QString());
    if (result.ok)
        m_run.form.selectedIds.clear();
    rebuildForm();
    refreshState();
}

void ModelEditorDialog::setCloseButton(QWidget *button)
{
    m_closeButton = button;
    refreshState();
}

QCoro::Task<> ModelEditorDialog::attemptClose()
{
    if (m_closing || m_run.busy())
        co_return;
    if (!isDirty()) {
        finishClose();
        co_return;
    }
    QPointer<ModelEditorDialog> self(this);
    const bool discard = co_await showDiscardChangesDialog(this, QStringLiteral("继续编辑"), QStringLiteral("放弃更改"),
                                                           QStringLiteral("表单内容尚未保存，关闭后将丢失这些修改。"), true,
                                                           QStringLiteral("放弃未保存的更改？"));
    if (discard && self && !m_run.busy())
        finishClose();
}

void ModelEditorDialog::finishClose()
{
    m_closing = true;
    QPointer<DialogRoute> route = m_route;
    QTimer::singleShot(0, this, [route] {
        if (route && !route->isFinished())
            route->finish(1);
    });
}

QCoro::Task<> ModelEditorDialog::runTest()
{
    if (m_run.busy())
        co_return;
    co_await m_run.test();
}

QCoro::Task<> ModelEditorDialog::runSave()
{
    if (m_run.busy())
        co_return;
    co_await m_run.save();
}

void ModelEditorDialog::rebuildLeft()
{
    clearBox(m_left);
    auto *layout = static_cast<QVBoxLayout *>(m_left->layout());
    if (m_run.form.isEdit()) {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(10, 10, 10, 10);
        const QString code = m_run.form.vendor ? m_run.form.vendor->provider_code : QString();
        const QString name = m_run.form.vendor ? m_run.form.vendor->name : QString();
        row->addWidget(new ProviderAvatarMark(code, name, 26));
        row->addWidget(editorText(m_run.form.vendor ? name : m_run.form.editing->provider_code, 13, 600,
                                  &AppPalette::textPrimary),
                       1);
        auto *card = new CorvanaCard(body);
        card->setObjectName(QStringLiteral("editor_vendor_card"));
        layout->addWidget(card);
        layout->addStretch(1);
        card->show();
        return;
    }
    auto *grid = new QWidget;
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    std::vector<ModelProvider> vendors;
    if (m_catalog)
        for (const ModelProvider &p : m_catalog->builtin)
            if (p.available)
                vendors.push_back(p);
    vendors.push_back(customRelayProvider());
    int index = 0;
    const QString selected = m_run.form.vendor ? m_run.form.vendor->provider_code : QString();
    for (const ModelProvider &p : vendors) {
        const QString code = p.provider_code;
        auto *tile = new VendorTile(p, code == selected, [this, code] { selectVendor(code); });
        cells->addWidget(tile, index / 2, index % 2);
        ++index;
    }
    layout->addWidget(grid);
    layout->addStretch(1);
    grid->show();
}

void ModelEditorDialog::rebuildForm()
{
    clearBox(m_formHost);
    m_modelField = nullptr;
    m_baseField = nullptr;
    m_keyField = nullptr;
    m_listView = nullptr;
    m_search = nullptr;
    m_chooser = nullptr;
    m_fetchButton = nullptr;
    m_badgeHolder = nullptr;
    m_badge = nullptr;
    m_listErrorLabel = nullptr;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_formHost->layout()->addWidget(body);
    m_formBody = body;
    m_writingFields = true;
    const ModelForm &form = m_run.form;
    if (!form.vendor) {
        column->addWidget(editorText(QStringLiteral("← 从左侧选择模型厂商"), 13, 400, &AppPalette::textSecondary));
    } else {
        const bool custom = form.vendor->isCustom();
        if (custom) {
            FormTextField::Options base;
            base.label = QStringLiteral("Base URL（必填）");
            base.hint = QStringLiteral("https://relay.example.com/v1");
            base.text = form.baseUrl;
            base.onChanged = [this](const QString &text) { typeBaseUrl(text); };
            m_baseField = new FormTextField(base);
            m_baseField->setObjectName(QStringLiteral("editor_base_url"));
            column->addWidget(m_baseField);
        }
        m_keyField = new ApiKeyField(form.isEdit(), [this](const QString &text) { typeApiKey(text); },
                                     QStringLiteral("sk-xxxxxxxxxxxxxxxx"));
        m_keyField->setObjectName(QStringLiteral("editor_api_key"));
        m_keyField->setText(form.apiKey);
        column->addWidget(m_keyField);

        // The vendor's model list.
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        StyledLabel *modelsTitle = editorText(QStringLiteral("模型"), 13, 600, &AppPalette::textPrimary);
        modelsTitle->setWordWrap(false);
        head->addWidget(modelsTitle);
        m_fetchButton = new CorvanaButton(m_listShown ? QStringLiteral("重新获取") : QStringLiteral("获取模型列表"),
                                          [this] { auto fetching = fetchModelList(); }, CorvanaButtonVariant::secondary,
                                          CorvanaButtonSize::small);
        m_fetchButton->setObjectName(QStringLiteral("editor_fetch_models"));
        m_fetchButton->setIcon(glyphIcon(Glyph::refresh));
        head->addWidget(m_fetchButton);
        head->addStretch(1);
        column->addLayout(head);
        m_badgeHolder = new QWidget;
        new QHBoxLayout(m_badgeHolder);
        m_badgeHolder->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_badgeHolder);
        if (!m_listShown && !custom) {
            m_chooser = new RecommendedModelChooser(form.vendor->provider_code, form.modelName.trimmed(),
                                                    [this](std::optional<RecommendedModel> picked) {
                                                        QTimer::singleShot(0, this, [this, picked] { pickRecommended(picked); });
                                                    });
            m_chooser->setObjectName(QStringLiteral("editor_recommended"));
            column->addWidget(m_chooser);
        }
        if (m_listShown) {
            m_search = new SearchInput(QStringLiteral("在 ") + QString::number(m_listModel->ids().size()) +
                                           QStringLiteral(" 个模型中搜索..."),
                                       32, [this](const QString &text) { setSearchText(text); });
            m_search->setObjectName(QStringLiteral("editor_model_search"));
            column->addWidget(m_search);
            m_listView = new QListView;
            m_listView->setObjectName(QStringLiteral("editor_model_list"));
            m_listView->setModel(m_filter);
            m_listView->setItemDelegate(new ModelIdDelegate(m_listView));
            m_listView->setUniformItemSizes(true);
            m_listView->setMouseTracking(true);
            m_listView->setFrameShape(QFrame::NoFrame);
            m_listView->setSelectionMode(QAbstractItemView::NoSelection);
            m_listView->setMaximumHeight(listMaxHeight);
            m_listView->setMinimumHeight(qMin(listMaxHeight, ModelIdDelegate::rowHeight * 4));
            connect(m_listView, &QListView::clicked, this,
                    [this](const QModelIndex &index) { toggleModelId(index.data(Qt::DisplayRole).toString()); });
            column->addWidget(m_listView);
        }
        m_listErrorLabel = editorText(m_listError, 12, 400, &AppPalette::warning);
        m_listErrorLabel->setObjectName(QStringLiteral("editor_list_error"));
        m_listErrorLabel->setVisible(!m_listError.isEmpty());
        column->addWidget(m_listErrorLabel);
        FormTextField::Options name;
        name.label = m_listShown ? QStringLiteral("或手填模型名") : QStringLiteral("模型名（可手填）");
        name.hint = QStringLiteral("例如：deepseek-chat / gpt-4o");
        name.text = form.modelName;
        name.onChanged = [this](const QString &text) { typeModelName(text); };
        m_modelField = new FormTextField(name);
        m_modelField->setObjectName(QStringLiteral("editor_model_name"));
        column->addWidget(m_modelField);

        column->addWidget(new SectionToggle(QStringLiteral("高级设置"), m_advancedOpen,
                                            [this] { QTimer::singleShot(0, this, [this] { setAdvancedOpen(!m_advancedOpen); }); }));
        if (m_advancedOpen) {
            if (!custom) {
                FormTextField::Options base;
                base.label = QStringLiteral("Base URL（留空 = 官方端点）");
                base.hint = form.vendor->default_base_url;
                base.text = form.baseUrl;
                base.onChanged = [this](const QString &text) { typeBaseUrl(text); };
                m_baseField = new FormTextField(base);
                m_baseField->setObjectName(QStringLiteral("editor_base_url"));
                column->addWidget(m_baseField);
            } else if (!form.isEdit()) {
                FormDropdown::Options protocol;
                protocol.items = {QStringLiteral("openai_chat"), QStringLiteral("anthropic"), QStringLiteral("openai_responses")};
                protocol.value = form.customProtocol;
                protocol.labelOf = [](const QVariant &v) {
                    const QString key = v.toString();
                    if (key == QLatin1String("anthropic"))
                        return QStringLiteral("Anthropic（Messages API）");
                    if (key == QLatin1String("openai_responses"))
                        return QStringLiteral("OpenAI（Responses API）");
                    return QStringLiteral("OpenAI 兼容（Chat Completions）");
                };
                protocol.onChanged = [this](const QVariant &v) { m_run.form.customProtocol = v.toString(); };
                column->addWidget(editorText(QStringLiteral("协议"), 12, 600, &AppPalette::textSecondary));
                auto *box = new FormDropdown(protocol);
                box->setObjectName(QStringLiteral("editor_protocol"));
                column->addWidget(box);
            }
            FormDropdown::Options type;
            type.items = {QStringLiteral("text"), QStringLiteral("vision")};
            type.value = form.modelType;
            type.labelOf = [](const QVariant &v) {
                return v.toString() == QLatin1String("vision") ? QStringLiteral("视觉模型") : QStringLiteral("文本模型");
            };
            type.onChanged = [this](const QVariant &v) { m_run.form.modelType = v.toString(); };
            column->addWidget(editorText(QStringLiteral("模型类型（自动推断，可覆写）"), 12, 600, &AppPalette::textSecondary));
            auto *typeBox = new FormDropdown(type);
            typeBox->setObjectName(QStringLiteral("editor_model_type"));
            column->addWidget(typeBox);
            auto *toolsRow = new QHBoxLayout;
            toolsRow->addWidget(editorText(QStringLiteral("支持 Function Calling（Agent 对话必需）"), 13, 500,
                                           &AppPalette::textPrimary),
                                1);
            auto *tools = new ToggleSwitch(form.supportsTools, [this](bool on) { m_run.form.supportsTools = on; });
            tools->setObjectName(QStringLiteral("editor_tools"));
            toolsRow->addWidget(tools);
            column->addLayout(toolsRow);
            column->addWidget(editorText(
                QStringLiteral("关闭后该模型不能用于 Agent 对话与需要工具调用的能力；仅作纯文本 / 图片识别时可关。"), 12, 400,
                &AppPalette::textTertiary));
        }
    }
    m_testLabel = editorText(QString(), 12, 400, &AppPalette::danger);
    m_testLabel->setObjectName(QStringLiteral("editor_test_text"));
    column->addWidget(m_testLabel);
    m_errorLabel = editorText(QString(), 12, 500, &AppPalette::danger);
    m_errorLabel->setObjectName(QStringLiteral("editor_error_text"));
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    m_writingFields = false;
    ThemeProvider::restyleTree(body);
    body->show();
}

void ModelEditorDialog::refreshState()
{
    const bool busy = m_run.busy();
    m_testButton->setLoading(m_run.testing());
    m_saveButton->setLoading(m_run.saving());
    for (CorvanaButton *b : {m_testButton, m_cancelButton, m_saveButton})
        b->setEnabled(!busy && !m_catalogLoading);
    m_cancelButton->setEnabled(!busy);
    if (m_closeButton)
        m_closeButton->setEnabled(!busy);
    m_noticeLabel->setPlainText(m_vendorNotice);
    m_noticeLabel->setVisible(!m_vendorNotice.isEmpty());
    if (m_testLabel) {
        const bool passed = m_run.testPassed();
        m_testLabel->setStyleFn([passed](const AppPalette &pal) {
            return textStyle(12, 400, passed ? pal.success : pal.danger);
        });
        m_testLabel->setPlainText(m_run.testText());
        m_testLabel->setVisible(!m_run.testText().isEmpty());
    }
    if (m_errorLabel) {
        m_errorLabel->setPlainText(m_run.errorText());
        m_errorLabel->setVisible(!m_run.errorText().isEmpty());
    }
    if (m_fetchButton) {
        m_fetchButton->setLoading(m_fetching);
        m_fetchButton->setEnabled(!m_fetching);
    }
    if (m_badgeHolder) {
        clearBox(m_badgeHolder);
        m_badge = nullptr;
        const QString text = selectionBadge();
        if (!text.isEmpty()) {
            m_badge = new StatusBadge(text, CorvanaBadgeType::info);
            m_badge->setObjectName(QStringLiteral("editor_selection_badge"));
            auto *badgeRow = static_cast<QHBoxLayout *>(m_badgeHolder->layout());
            badgeRow->addWidget(m_badge);
            badgeRow->addStretch(1);
            m_badge->show();
        }
    }
    if (m_modelField && m_modelField->text() != m_run.form.modelName) {
        m_writingFields = true;
        m_modelField->setText(m_run.form.modelName);
        m_writingFields = false;
    }
}

QCoro::Task<> showModelEditor(QWidget *context, std::optional<UserModel> model, std::function<void()> onSaved)
{
    const bool edit = model.has_value();
    auto *dialog = new ModelEditorDialog(std::move(model), std::move(onSaved));
    QPointer<ModelEditorDialog> guard(dialog);
    DialogFrame::Options frame;
    frame.title = edit ? QStringLiteral("编辑模型") : QStringLiteral("添加模型");
    if (edit)
        frame.titleTrailing = {new StatusBadge(QStringLiteral("编辑中"), CorvanaBadgeType::warning)};
    frame.content = dialog;
    frame.actions = dialog->actions();
    // The vendor pane takes 268 of it: the form keeps about 480 for its key field and texts.
    frame.width = editorWidth;
    frame.twoColumns = true;
    frame.onClose = [guard] {
        if (guard) {
            auto closing = guard->attemptClose();
        }
    };
    auto *route = new DialogRoute(context);
    route->setDismissOnBackdrop(false);
    // At most the window's height less 96.
    route->setContentMargin(48);
    route->setOnDismiss([guard] {
        if (guard) {
            auto closing = guard->attemptClose();
        }
    });
    auto *panel = new DialogFrame(std::move(frame));
    panel->setMinimumHeight(120);
    if (IconButton *close = panel->closeButton()) {
        close->setToolTip(QStringLiteral("关闭"));
        dialog->setCloseButton(close);
    }
    route->setContent(panel);
    dialog->setRoute(route);
    ThemeProvider::restyleTree(route);
    route->present();
    co_await route->answer();
}

} // namespace corvana

#include "moc_model_editor_dialog.cpp"
