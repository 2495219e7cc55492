/*
 * Edits one product, or creates one when none is given, in a modal dialog whose result is whether
 * something was saved. show() builds the form, puts it into a dialog frame and waits for the
 * route's answer. The save button runs submit(), which checks the fields, has
 * saveProductFromDialog() turn them into JSON and send them, and closes with true on success.
 * m_saving is the shared lock: while it is set, the buttons and the ways to close are off, and
 * renderSaving() must follow each change of it.
 */
#include "app/crm/quotes/ui/product_form_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/quotes/quote_data_source.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ProductForm");
// Leaves out the minus sign, the exponent and blanks. The price checks still handle such text, so
// they don't rely on the field's filter.
const QString kPriceCharacters = QStringLiteral("0123456789.");
// The largest price accepted, itself included: 999999999999 passes, 1000000000000 is refused.
constexpr double kPriceCeiling = 999'999'999'999.0;

std::optional<double> readPrice(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Blank text becomes JSON null, so a field the user has emptied is sent as null instead of "". " 件
// " is sent as "件".
Json textOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? Json() : Json(t.toStdString());
}

} // namespace

// Gives the message to show, or nothing when the price is fine. `cost` selects the wording and
// makes an empty text acceptable, as the cost price is optional. "-5" passes the number test and
// fails at the sign; "abc" already fails at the number.
std::optional<QString> productPriceError(const QString &input, bool cost)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return cost ? std::nullopt : std::optional<QString>(QStringLiteral("请输入单价"));
    const auto value = readPrice(text);
    if (!value)
        return QStringLiteral("请输入合法数字");
    if (*value < 0)
        return cost ? QStringLiteral("成本价不能为负数") : QStringLiteral("单价不能为负数");
    if (*value > kPriceCeiling)
        return cost ? QStringLiteral("成本价过大，请检查后重新输入") : QStringLiteral("单价过大，请检查后重新输入");
    return std::nullopt;
}

// Rows without a name are dropped, whatever their value; a named row with an empty value is kept.
// A repeated name keeps its first position and takes the last value: 版本=Pro, 颜色=红, 版本=Max gives
// 版本=Max, 颜色=红.
ProductAttributes attributesFromRows(const QList<std::pair<QString, QString>> &rows)
{
    ProductAttributes out;
    for (const auto &[rawName, rawValue] : rows) {
        const QString name = rawName.trimmed();
        if (name.isEmpty())
            continue;
        const QString value = rawValue.trimmed();
        // Names are compared after trimming and with case, so "版本 " and "版本" are one attribute but
        // "Size" and "size" are two.
        auto same = std::find_if(out.begin(), out.end(), [&](const auto &pair) { return pair.first == name; });
        if (same != out.end())
            same->second = value;
        else
            out.emplace_back(name, value);
    }
    return out;
}

// m_typeKey reads m_product, as the parameter has been moved from; m_product must therefore be
// declared before it in the class. A new product starts with the type "product".
ProductFormDialog::ProductFormDialog(std::optional<Product> product, std::shared_ptr<QuoteDataSource> source,
                                     std::function<void(bool)> close, QWidget *parent)
    : QWidget(parent)
    , m_product(std::move(product))
    , m_source(std::move(source))
    , m_close(std::move(close))
    , m_typeKey(m_product ? m_product->type : QStringLiteral("product"))
{
    setObjectName(QStringLiteral("productFormDialog"));
    // Lets the code below fill the fields the same way in both modes. It lives as long as the
    // constructor runs, so `p` must not be captured by a callback.
    const Product blank;
    const Product &p = m_product ? *m_product : blank;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto field = [this](const QString &label, const QString &text, int lines = 1, const QString &allowed = {}) {
        FormTextField::Options o;
        o.label = label;
        o.text = text;
        o.maxLines = lines;
        // A field of several lines gets a fixed height, as minimum and maximum are equal: 2 gives
        // exactly two lines. One line leaves the minimum at 0.
        o.minLines = lines > 1 ? lines : 0;
        o.allowedCharacters = allowed;
        o.compact = true;
        return new FormTextField(std::move(o), this);
    };
    m_name = field(QStringLiteral("产品名称 *"), p.name);
    m_name->setObjectName(QStringLiteral("productName"));
    column->addWidget(m_name);

    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    m_code = field(QStringLiteral("SKU 编码（可选）"), p.code.value_or(QString()));
    m_code->setObjectName(QStringLiteral("productCode"));
    codeRow->addWidget(m_code, 1);
    auto *typeBox = new QWidget(this);
    auto *typeColumn = new QVBoxLayout(typeBox);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->setSpacing(8);
    typeColumn->addWidget(toneLabel(QStringLiteral("类型 *"), 13, QFont::Medium,
                                    [](const AppPalette &pal) { return pal.textSecondary; }, typeBox));
    FormDropdown::Options type;
    // The items are the type keys; labelOf turns them into text for display, so the value that
    // comes back is a key and can be sent as it is.
    for (const QString &key : ProductType::keys())
        type.items.append(key);
    type.value = m_typeKey;
    type.labelOf = [](const QVariant &v) { return ProductType::label(v.toString()); };
    QPointer<ProductFormDialog> self(this);
    type.onChanged = [self](const QVariant &v) {
        // An invalid value is ignored and m_typeKey keeps the last key chosen.
        if (self && v.isValid())
            self->m_typeKey = v.toString();
    };
    m_type = new FormDropdown(std::move(type), typeBox);
    m_type->setObjectName(QStringLiteral("productType"));
    typeColumn->addWidget(m_type);
    codeRow->addWidget(typeBox, 1, Qt::AlignTop);
    column->addLayout(codeRow);

    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(12);
    // A new product gets an empty field instead of "0.00", so the user has to enter a price. The
    // 'f' format writes 1234.5 as "1234.50" and never uses an exponent, which readPrice() would
    // refuse.
    m_basePrice = field(QStringLiteral("基准单价（元）*"), m_product ? QString::number(p.basePrice, 'f', 2) : QString(), 1,
                        kPriceCharacters);
    m_basePrice->setObjectName(QStringLiteral("basePrice"));
    m_costPrice = field(QStringLiteral("成本价（可选）"), p.costPrice ? QString::number(*p.costPrice, 'f', 2) : QString(),
                        1, kPriceCharacters);
    m_costPrice->setObjectName(QStringLiteral("costPrice"));
    priceRow->addWidget(m_basePrice, 1, Qt::AlignTop);
    priceRow->addWidget(m_costPrice, 1, Qt::AlignTop);
    column->addLayout(priceRow);

    m_unit = field(QStringLiteral("计量单位（可选，如 月/小时/件）"), p.unitOfMeasure.value_or(QString()));
    m_unit->setObjectName(QStringLiteral("unitOfMeasure"));
    column->addWidget(m_unit);
    m_description = field(QStringLiteral("描述（可选）"), p.description.value_or(QString()), 2);
    m_description->setObjectName(QStringLiteral("description"));
    column->addWidget(m_description);

    auto *header = new QHBoxLayout;
    header->addWidget(toneLabel(QStringLiteral("规格属性（报价单展示）"), 13, QFont::DemiBold,
                                [](const AppPalette &pal) { return pal.textPrimary; }, this),
                      1);
    auto *addRow = new CorvanaButton(QStringLiteral("添加规格"), [self] {
        if (self)
            self->addAttributeRow();
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
    addRow->setIcon(glyphIcon(Glyph::add));
    addRow->setObjectName(QStringLiteral("addAttribute"));
    header->addWidget(addRow);
    column->addLayout(header);
    m_rowsColumn = new QVBoxLayout;
    m_rowsColumn->setSpacing(8);
    column->addLayout(m_rowsColumn);
    for (const auto &[name, value] : p.attributes)
        appendRow(name, value);
    // There is at least one row to type into. Left blank, it does no harm, since
    // attributesFromRows() drops rows without a name.
    if (m_rows.isEmpty())
        appendRow({}, {});
    renderRows();

    // Both buttons are made without a parent; show() passes them to the dialog frame through
    // actions().
    m_cancelButton = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self && !self->m_saving && self->m_close)
            self->m_close(false);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_saveButton = new CorvanaButton(QStringLiteral("保存"), [self] {
        if (self) {
            auto submitting = self->submit();
            Q_UNUSED(submitting);
        }
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
}

// The icon belongs to the dialog frame, which exists only after the form has been built, so it is
// handed over later. Rendering at once gives it the current saving state.
void ProductFormDialog::setCloseIcon(IconButton *close)
{
    m_closeIcon = close;
    renderSaving();
}

QList<QWidget *> ProductFormDialog::actions() const
{
    return {m_cancelButton, m_saveButton};
}

QString ProductFormDialog::title() const
{
    return m_product ? QStringLiteral("编辑产品") : QStringLiteral("新增产品");
}

// Adds the widgets and the entry in m_rows but leaves the remove buttons as they are. Callers run
// renderRows() afterwards, once for a whole batch.
void ProductFormDialog::appendRow(const QString &name, const QString &value)
{
    AttributeRow row;
    row.box = new QWidget(this);
    auto *line = new QHBoxLayout(row.box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    FormTextField::Options n;
    n.hint = QStringLiteral("属性名（如：版本）");
    n.text = name;
    n.compact = true;
    row.name = new FormTextField(std::move(n), row.box);
    FormTextField::Options v;
    v.hint = QStringLiteral("值（如：Pro）");
    v.text = value;
    v.compact = true;
    row.value = new FormTextField(std::move(v), row.box);
    row.remove = new IconButton(Glyph::remove, 18, &AppPalette::danger, row.box);
    row.remove->setToolTip(QStringLiteral("删除规格"));
    row.remove->setAccessibleName(QStringLiteral("删除规格"));
    QPointer<ProductFormDialog> self(this);
    QWidget *box = row.box;
    // The row is looked up by its box at the time of the tap, since positions shift: after the
    // first of three rows is removed, the third is at 1 and no longer at 2.
    row.remove->setOnTap([self, box] {
        if (!self)
            return;
        for (int i = 0; i < self->m_rows.size(); ++i) {
            if (self->m_rows.at(i).box == box) {
                self->removeAttributeRow(i);
                return;
            }
        }
    });
    line->addWidget(row.name, 1);
    line->addWidget(row.value, 1);
    line->addWidget(row.remove);
    m_rowsColumn->addWidget(row.box);
    m_rows.append(row);
}

void ProductFormDialog::addAttributeRow()
{
    appendRow({}, {});
    renderRows();
}

void ProductFormDialog::removeAttributeRow(int position)
{
    // Refuses a position out of range and the removal of the last row, so m_rows is never emptied
    // here.
    if (position < 0 || position >= m_rows.size() || m_rows.size() < 2)
        return;
    AttributeRow row = m_rows.takeAt(position);
    // The call comes from a button inside this box, so deleting the box at once would destroy the
    // button while its handler is running. Hiding takes the row out of the layout right away,
    // until the event loop deletes it.
    row.box->deleteLater();
    row.box->hide();
    renderRows();
}

// Run after each change to the number of rows or to m_saving. Going from two rows to one switches
// off the button of the row that is left.
void ProductFormDialog::renderRows()
{
    for (const AttributeRow &row : std::as_const(m_rows))
        row.remove->setEnabled(!m_saving && m_rows.size() >= 2);
}

void ProductFormDialog::renderSaving()
{
    m_saveButton->setLoading(m_saving);
    m_saveButton->setEnabled(!m_saving);
    m_cancelButton->setEnabled(!m_saving);
    // The form can be rendered before setCloseIcon() was called, hence the test.
    if (m_closeIcon)
        m_closeIcon->setEnabled(!m_saving);
    renderRows();
}

// Each field is checked even if an earlier one failed, so the user sees every message at once.
// Passing an empty text to setError() clears the message of a former attempt.
bool ProductFormDialog::runChecks()
{
    bool ok = true;
    const bool nameEmpty = m_name->text().trimmed().isEmpty();
    m_name->setError(nameEmpty ? QStringLiteral("请输入产品名称") : QString());
    ok = ok && !nameEmpty;
    const auto base = productPriceError(m_basePrice->text(), false);
    m_basePrice->setError(base.value_or(QString()));
    const auto cost = productPriceError(m_costPrice->text(), true);
    m_costPrice->setError(cost.value_or(QString()));
    return ok && !base && !cost;
}

// Returns nothing when the base price can't be used, repeating that check so the function never
// sends a bad one. An empty name or a bad cost price isn't refused here; that is the task of
// runChecks(), which submit() calls first.
std::optional<Json> ProductFormDialog::productFields() const
{
    const auto base = readPrice(m_basePrice->text().trimmed());
    if (!base || *base < 0 || *base > kPriceCeiling)
        return std::nullopt;
    QList<std::pair<QString, QString>> rows;
    for (const AttributeRow &row : m_rows)
        rows.append({row.name->text(), row.value->text()});
    // Starts as an empty object, so a product without attributes sends {} and not null.
    Json attributes = Json::object();
    for (const auto &[name, value] : attributesFromRows(rows))
        attributes[name.toStdString()] = value.toStdString();
    Json map = Json::object();
    map["name"] = m_name->text().trimmed().toStdString();
    map["code"] = textOrNull(m_code->text());
    map["type"] = m_typeKey.toStdString();
    map["base_price"] = *base;
    const QString costText = m_costPrice->text().trimmed();
    const auto cost = readPrice(costText);
    map["cost_price"] = costText.isEmpty() || !cost ? Json() : Json(*cost);
    map["unit_of_measure"] = textOrNull(m_unit->text());
    map["description"] = textOrNull(m_description->text());
    map["attributes"] = attributes;
    return map;
}

// False stands for unusable fields as well as for a refused create or update; an exception passes
// on to submit(), which catches it.
QCoro::Task<bool> ProductFormDialog::saveProductFromDialog()
{
    const auto fields = productFields();
    if (!fields)
        co_return false;
    // A local share keeps the source alive during the wait, even if the form is destroyed. After
    // the wait no member is used, so no check of the form is needed here.
    const auto source = m_source;
    if (!m_product) {
        auto creating = source->createProduct(*fields);
        const std::optional<Product> created = co_await creating;
        // The returned product itself isn't needed; having one means the create succeeded.
        co_return created.has_value();
    }
    auto updating = source->updateProduct(m_product->id, *fields);
    const bool updated = co_await updating;
    co_return updated;
}

QCoro::Task<> ProductFormDialog::submit()
{
    // A second tap while a save is running ends here, so one product isn't created twice.
    if (m_saving || !runChecks())
        co_return;
    QPointer<ProductFormDialog> self(this);
    m_saving = true;
    renderSaving();
    const bool editing = m_product.has_value();
    bool saved = false;
    try {
        auto saving = saveProductFromDialog();
        saved = co_await saving;
    } catch (...) {
        // A database error: logged, then the same answer as a refusal.
        Logger::error(QStringLiteral("保存产品失败"), kTag, describeException(std::current_exception()));
    }
    // From here on members are used, so the form has to exist. If it is gone, the save may have
    // gone through, but there is nothing left to update.
    if (!self)
        co_return;
    m_saving = false;
    renderSaving();
    // The form stays open with its input and with the buttons enabled again, so the user can
    // retry.
    if (!saved) {
        showErrorToast(this, QStringLiteral("保存失败，请稍后重试"));
        co_return;
    }
    // Shown before closing, while the form is certain to exist as context for the toast. m_close()
    // comes last, as it ends the route the form lives in.
    showSuccessToast(this, editing ? QStringLiteral("产品已更新") : QStringLiteral("产品已加入产品库"));
    if (m_close)
        m_close(true);
}

QCoro::Task<bool> ProductFormDialog::show(QWidget *context, std::optional<Product> product)
{
    // `close` needs the route, the route needs the form, and the form needs `close`. The shared
    // holder breaks this circle: it is empty at first and filled once the dialog is presented.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto answer = std::make_shared<bool>(false);
    auto close = [route, answer](bool saved) {
        // Does nothing before the route exists or after it has finished, so the first answer
        // stands and a later close can't turn true into false.
        if (!*route || (*route)->isFinished())
            return;
        *answer = saved;
        (*route)->finish(saved ? 1 : 0);
    };
    auto *form = new ProductFormDialog(std::move(product), quoteDataSource(), close);
    QPointer<ProductFormDialog> guard(form);
    DialogFrame::Options frame;
    frame.title = form->title();
    frame.content = form;
    frame.actions = form->actions();
    frame.width = 520;
    // A request to close is ignored during a save, whose outcome the user would otherwise miss.
    frame.onClose = [guard, close] {
        if (guard && !guard->isSaving())
            close(false);
    };
    *route = presentDialogFrame(context, std::move(frame));
    (*route)->setObjectName(QStringLiteral("productFormRoute"));
    (*route)->setOnDismiss([guard, close] {
        if (guard && !guard->isSaving())
            close(false);
    });
    (*route)->setDismissOnBackdrop(false);
    if (auto *panel = qobject_cast<DialogFrame *>((*route)->content()))
        form->setCloseIcon(panel->closeButton());
    auto answering = (*route)->answer();
    co_await answering;
    // The shared flag is the result, not the number given to finish(). It starts as false, so a
    // route that ends without `close` counts as not saved.
    co_return *answer;
}

} // namespace corvana

#include "moc_product_form_dialog.cpp"
