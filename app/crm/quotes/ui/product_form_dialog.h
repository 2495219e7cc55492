#pragma once

#include "app/core/json.h"
#include "app/crm/quotes/quote_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class FormDropdown;
class FormTextField;
class IconButton;
class QuoteDataSource;

// The checks of a price text, trimmed: none when it passes. `cost` is the
// optional cost price, whose empty text passes.
[[nodiscard]] std::optional<QString> productPriceError(const QString &text, bool cost);
// Name → value pairs of the rows in order: a blank name drops its row, a
// repeated name keeps its first place and takes the later value.
[[nodiscard]] ProductAttributes attributesFromRows(const QList<std::pair<QString, QString>> &rows);

// The product form in its frame (520 wide): name, code, type, prices, unit,
// description and the attribute rows. Saves through the data source; a
// refused or raised save keeps every input, says "保存失败，请稍后重试" and
// gives the buttons back.
class ProductFormDialog : public QWidget
{
    Q_OBJECT
public:
    ProductFormDialog(std::optional<Product> product, std::shared_ptr<QuoteDataSource> source,
                      std::function<void(bool)> close, QWidget *parent = nullptr);

    // True after a save; false for 取消 and the close icon.
    static QCoro::Task<bool> show(QWidget *context, std::optional<Product> product);

    QCoro::Task<> submit();
    void addAttributeRow();
    void removeAttributeRow(int position);
    // The product's field map as it is saved; none when the base price does not read.
    [[nodiscard]] std::optional<Json> productFields() const;

    [[nodiscard]] QList<QWidget *> actions() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] FormTextField *nameField() const { return m_name; }
    [[nodiscard]] FormTextField *codeField() const { return m_code; }
    [[nodiscard]] FormDropdown *typeField() const { return m_type; }
    [[nodiscard]] FormTextField *basePriceField() const { return m_basePrice; }
    [[nodiscard]] FormTextField *costPriceField() const { return m_costPrice; }
    [[nodiscard]] FormTextField *unitField() const { return m_unit; }
    [[nodiscard]] FormTextField *descriptionField() const { return m_description; }
    [[nodiscard]] int attributeRowCount() const { return int(m_rows.size()); }
    [[nodiscard]] FormTextField *attributeName(int row) const { return m_rows.at(row).name; }
    [[nodiscard]] FormTextField *attributeValue(int row) const { return m_rows.at(row).value; }
    [[nodiscard]] IconButton *attributeRemove(int row) const { return m_rows.at(row).remove; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancelButton; }
    // Set by the frame: the close icon follows the saving state.
    void setCloseIcon(IconButton *close);

private:
    struct AttributeRow
    {
        QWidget *box = nullptr;
        FormTextField *name = nullptr;
        FormTextField *value = nullptr;
        IconButton *remove = nullptr;
    };
    void appendRow(const QString &name, const QString &value);
    void renderRows();
    void renderSaving();
    [[nodiscard]] bool runChecks();
    QCoro::Task<bool> saveProductFromDialog();

    std::optional<Product> m_product;
    std::shared_ptr<QuoteDataSource> m_source;
    std::function<void(bool)> m_close;
    QString m_typeKey;
    bool m_saving = false;
    FormTextField *m_name = nullptr;
    FormTextField *m_code = nullptr;
    FormDropdown *m_type = nullptr;
    FormTextField *m_basePrice = nullptr;
    FormTextField *m_costPrice = nullptr;
    FormTextField *m_unit = nullptr;
    FormTextField *m_description = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QList<AttributeRow> m_rows;
    CorvanaButton *m_saveButton = nullptr;
    CorvanaButton *m_cancelButton = nullptr;
    QPointer<QWidget> m_closeIcon;
};

} // namespace corvana
