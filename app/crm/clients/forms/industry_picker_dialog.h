#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace corvana {

struct AppPalette;
class CorvanaButton;
class StyledLabel;
class ToggleChip;

// The body of the industry chooser ("选择行业"): category chips, then the chosen
// category's subcategory chips. It only holds the choice; it closes through
// `onClose` with none ("取消", the close control), "" ("清空") or
// "category-subcategory" ("确定", offered once both are chosen). The archive
// dialog's form of it confirms with "确认", takes a category alone and offers
// no "清空".
class IndustryPickerDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(const std::optional<QString> &)>;

    struct Options
    {
        QString confirmText = QStringLiteral("确定");
        QString subcategoryTitle = QStringLiteral("二级分类");
        bool categoryAlone = false; // "确认" with only a category closes with its name
        bool offerClear = true;
    };
    [[nodiscard]] static Options archiveOptions();

    static constexpr int dialogWidth = 500;
    static constexpr int bodyHeight = 400;

    IndustryPickerDialog(const std::optional<QString> &initial, OnClose onClose, QWidget *parent = nullptr);
    IndustryPickerDialog(const std::optional<QString> &initial, OnClose onClose, Options options,
                         QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &category() const { return m_category; }
    [[nodiscard]] const std::optional<QString> &subcategory() const { return m_subcategory; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool canConfirm() const
    {
        return m_category && (m_subcategory || m_options.categoryAlone);
    }
    [[nodiscard]] bool isCategoryHintShown() const;

    void chooseCategory(const QString &category);
    void chooseSubcategory(const QString &subcategory);
    // As "取消" and the close control: closes with none.
    void cancel();

    [[nodiscard]] QList<ToggleChip *> categoryChips() const { return m_categoryChips; }
    [[nodiscard]] QList<ToggleChip *> subcategoryChips() const { return m_subcategoryChips; }
    // The action row's pieces, handed to the dialog frame: status, "取消", "清空", "确定".
    [[nodiscard]] StyledLabel *statusLabel() const { return m_status; }
    [[nodiscard]] QList<QWidget *> actions() const;
    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }

    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
    [[nodiscard]] QSize sizeHint() const override;

    // Shows the chooser over `context`'s window, in `palette` when given (else
    // the context's own), and answers when it closes.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, std::optional<QString> initial,
                                                    const AppPalette *palette = nullptr);
    static QCoro::Task<std::optional<QString>> show(QWidget *context, std::optional<QString> initial,
                                                    const AppPalette *palette, Options options);

private:
    void rebuildSubcategories();
    void refresh();
    void close(const std::optional<QString> &result);

    std::optional<QString> m_category;
    std::optional<QString> m_subcategory;
    OnClose m_onClose;
    Options m_options;
    QList<ToggleChip *> m_categoryChips;
    QList<ToggleChip *> m_subcategoryChips;
    QVBoxLayout *m_column = nullptr;
    StyledLabel *m_hint = nullptr;
    QScrollArea *m_subcategoryArea = nullptr;
    StyledLabel *m_status = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_clear = nullptr;
    CorvanaButton *m_confirm = nullptr;
};

// The company dialog's industry chooser, in the context's palette.
QCoro::Task<std::optional<QString>> pickIndustry(QWidget *context, std::optional<QString> current);
// The same chooser in the given palette (the client info editor's industry chooser).
QCoro::Task<std::optional<QString>> showIndustryPickerDialog(QWidget *context, std::optional<QString> current,
                                                             const AppPalette &palette);

} // namespace corvana
