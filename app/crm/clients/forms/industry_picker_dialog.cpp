/*
 * Lets the user pick an industry category and then one of its subcategories, and hands the result
 * to a callback. The choice lives in m_category and m_subcategory; a chip tap changes them, and
 * refresh carries them over to the chips, the status line and the confirm button. A change of
 * category also rebuilds the subcategory chips. The show coroutine puts this body into a dialog
 * frame and route, waits for the route to finish and returns what the callback stored.
 */
#include "app/crm/clients/forms/industry_picker_dialog.h"

#include "app/ui_kit/chip_flow_layout.h"
#include "app/crm/clients/forms/industry_table.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

// The thin rule between the two chip groups, in the palette's border colour.
class DividerLine : public QWidget
{
public:
    explicit DividerLine(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, so a changed palette shows at the next repaint.
        QPainter painter(this);
        painter.fillRect(rect(), AppPalette::of(this).border);
    }
};

// The style is passed as a function of the palette, not as a fixed style, since show can put the
// dialog under a palette of its own.
StyledLabel *sectionLabel(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, parent);
}

} // namespace

IndustryPickerDialog::Options IndustryPickerDialog::archiveOptions()
{
    Options options;
    options.confirmText = QStringLiteral("确认");
    options.subcategoryTitle = QStringLiteral("行业子类");
    // Makes canConfirm true without a subcategory: with only "大健康" chosen, confirming closes with
    // "大健康".
    options.categoryAlone = true;
    options.offerClear = false;
    return options;
}

IndustryPickerDialog::IndustryPickerDialog(const std::optional<QString> &initial, OnClose onClose, QWidget *parent)
    : IndustryPickerDialog(initial, std::move(onClose), Options(), parent)
{
}

IndustryPickerDialog::IndustryPickerDialog(const std::optional<QString> &initial, OnClose onClose, Options options,
                                           QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
    , m_options(std::move(options))
{
    // A bare "软件" comes back with its category "信息科技", so both chips start selected. Free text
    // fills only the subcategory: the status line shows it, but confirming needs a category, and
    // choosing one drops the text.
    const IndustryParts parts = splitIndustry(initial);
    m_category = parts.category;
    m_subcategory = parts.subcategory;
    // The body keeps this height whatever the number of chips; a long subcategory list scrolls
    // inside its area instead.
    setFixedHeight(bodyHeight);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_column->addWidget(sectionLabel(QStringLiteral("行业大类"), this));
    auto *categories = new QWidget(this);
    auto *flow = new ChipFlowLayout(categories);
    // Chips start unselected; the refresh at the end of construction marks the initial category.
    for (const auto &entry : industryTable()) {
        const QString name = entry.name;
        auto *chip = new ToggleChip(name, false, [this, name] { chooseCategory(name); }, categories);
        flow->addWidget(chip);
        m_categoryChips.append(chip);
    }
    m_column->addWidget(categories);
    m_column->addWidget(new DividerLine(this));
    m_column->addWidget(sectionLabel(m_options.subcategoryTitle, this));
    m_hint = new StyledLabel(QStringLiteral("请先选择行业大类"),
                             [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    m_column->addWidget(m_hint);
    m_subcategoryArea = verticalScrollArea(this);
    // Window and Base are made transparent so that the dialog's own background shows behind the
    // chips.
    QPalette clear = m_subcategoryArea->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_subcategoryArea->setPalette(clear);
    m_subcategoryArea->viewport()->setAutoFillBackground(false);
    m_column->addWidget(m_subcategoryArea, 1);
    // Takes up the free height while the subcategory area is hidden, which keeps the labels and
    // category chips together at the top.
    m_column->addStretch(0);

    // The status label and the buttons are not put into m_column: show moves them to the frame's
    // action row through statusLabel and actions.
    m_status = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    m_status->setObjectName(QStringLiteral("industryStatus"));
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { cancel(); },
                                 CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    // Closes with a present but empty string, which the caller can tell from the missing value
    // that cancelling gives.
    m_clear = new CorvanaButton(QStringLiteral("清空"), [this] { close(QString()); },
                                CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    if (!m_options.offerClear)
        m_clear->hide();
    // Inert until both parts are chosen (refresh gives it its action).
    m_confirm = new CorvanaButton(m_options.confirmText, {}, CorvanaButtonVariant::primary,
                                  CorvanaButtonSize::medium, this);
    // Has to come last: it works on the hint, the subcategory area, the status label and the
    // confirm button, which must exist by then.
    rebuildSubcategories();
}

QSize IndustryPickerDialog::sizeHint() const
{
    return {dialogWidth, bodyHeight};
}

QList<QWidget *> IndustryPickerDialog::actions() const
{
    if (!m_options.offerClear)
        return {m_cancel, m_confirm};
    return {m_cancel, m_clear, m_confirm};
}

// With "信息科技" and "软件" this reads "已选择: 信息科技 - 软件". A subcategory without a category occurs when
// the initial value was free text.
QString IndustryPickerDialog::statusText() const
{
    if (m_category && m_subcategory)
        return QStringLiteral("已选择: ") + *m_category + QStringLiteral(" - ") + *m_subcategory;
    if (m_category)
        return QStringLiteral("已选择大类: ") + *m_category;
    if (m_subcategory)
        return QStringLiteral("已选择: ") + *m_subcategory;
    return {};
}

bool IndustryPickerDialog::isCategoryHintShown() const
{
    // isHidden reflects the explicit show or hide state, so the answer is right even before the
    // dialog is on screen, when isVisible would be false.
    return !m_hint->isHidden();
}

void IndustryPickerDialog::chooseCategory(const QString &category)
{
    // Also for the chosen category again: a fresh start of the subcategory.
    m_category = category;
    m_subcategory.reset();
    // Ends in refresh, so the status line and the confirm button follow without a call here.
    rebuildSubcategories();
}

// The set of chips stays the same, so a refresh is enough and the scroll position is kept.
void IndustryPickerDialog::chooseSubcategory(const QString &subcategory)
{
    m_subcategory = subcategory;
    refresh();
}

void IndustryPickerDialog::rebuildSubcategories()
{
    // Emptied first because refresh walks this list and the old chips are about to go. takeWidget
    // passes ownership of the old container to this method, which therefore has to delete it; on
    // the first call there is none.
    m_subcategoryChips.clear();
    // The area stays, so its viewport already has its width when the new chips
    // flow into it; the old chips may hold the one whose tap got here.
    if (QWidget *old = m_subcategoryArea->takeWidget())
        old->deleteLater();
    auto *chips = new QWidget;
    chips->setAutoFillBackground(false);
    auto *flow = new ChipFlowLayout(chips);
    if (m_category) {
        for (const QString &name : industrySubcategories(*m_category)) {
            auto *chip = new ToggleChip(name, false, [this, name] { chooseSubcategory(name); }, chips);
            flow->addWidget(chip);
            m_subcategoryChips.append(chip);
        }
    }
    // The layout is already in place, as QScrollArea needs it before setWidget. The area takes
    // ownership here, which is why the container was created without a parent.
    m_subcategoryArea->setWidget(chips);
    // The hint and the area exclude each other. A category outside the table counts as chosen, so
    // it shows an area without chips.
    m_hint->setVisible(!m_category);
    m_subcategoryArea->setVisible(m_category.has_value());
    refresh();
}

// Chips are matched by accessible name, which therefore has to equal the table's name. A stored
// part that is not in the table selects no chip but stays part of the choice.
void IndustryPickerDialog::refresh()
{
    for (ToggleChip *chip : std::as_const(m_categoryChips))
        chip->setSelected(m_category && chip->accessibleName() == *m_category);
    for (ToggleChip *chip : std::as_const(m_subcategoryChips))
        chip->setSelected(m_subcategory && chip->accessibleName() == *m_subcategory);
    m_status->setPlainText(statusText());
    // Set or removed at each refresh, so the button has an action only while canConfirm holds.
    // That is also what makes the dereference of m_category valid. "信息科技" and "软件" close with
    // "信息科技-软件", the form splitIndustry takes apart again.
    if (canConfirm())
        m_confirm->setOnPressed([this] {
            close(m_subcategory ? *m_category + QLatin1Char('-') + *m_subcategory : *m_category);
        });
    else
        m_confirm->setOnPressed({});
}

void IndustryPickerDialog::cancel()
{
    close(std::nullopt);
}

void IndustryPickerDialog::close(const std::optional<QString> &result)
{
    if (m_onClose) {
        // Called through a local copy, so the function object survives even if the callback
        // destroys this dialog and m_onClose with it.
        auto onClose = m_onClose;
        onClose(result);
    }
}

QCoro::Task<std::optional<QString>> IndustryPickerDialog::show(QWidget *context, std::optional<QString> initial,
                                                               const AppPalette *palette)
{
    auto showing = show(context, std::move(initial), palette, Options());
    co_return co_await showing;
}

QCoro::Task<std::optional<QString>> IndustryPickerDialog::show(QWidget *context, std::optional<QString> initial,
                                                               const AppPalette *palette, Options options)
{
    // The guard turns null when the route is destroyed, so a late close does not touch a dead
    // route.
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    if (palette)
        scopeToPalette(route, *palette);
    // Shared because the callback kept by the body and this coroutine both use it, and neither is
    // sure to outlive the other.
    auto result = std::make_shared<std::optional<QString>>();
    // The first answer wins: once the route has finished, later closes are ignored. The value is
    // stored before finish, since finishing is what lets the waiting coroutine go on and read it.
    auto closeWith = [guard, result](const std::optional<QString> &value) {
        if (!guard || guard->isFinished())
            return;
        *result = value;
        guard->finish(1);
    };
    auto *body = new IndustryPickerDialog(initial, closeWith, std::move(options));
    DialogFrame::Options frame;
    frame.title = QStringLiteral("选择行业");
    frame.content = body;
    frame.actions = body->actions();
    frame.width = IndustryPickerDialog::dialogWidth;
    // The frame's close control and the route's dismissal both go through cancel, so they give the
    // same missing value as "取消".
    frame.onClose = [body] { body->cancel(); };
    auto *panel = new DialogFrame(std::move(frame));
    // The status sits on the left of the action row, before its stretch.
    if (auto *row = qobject_cast<QHBoxLayout *>(panel->actionRow()->layout()))
        row->insertWidget(0, body->statusLabel());
    route->setContent(panel);
    route->setOnDismiss([body] { body->cancel(); });
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    co_await answering;
    // Still without a value if the route ended without closeWith having stored one.
    co_return *result;
}

// Runs with the default options: both parts are needed to confirm, and "清空" is offered.
QCoro::Task<std::optional<QString>> pickIndustry(QWidget *context, std::optional<QString> current)
{
    auto showing = IndustryPickerDialog::show(context, std::move(current));
    co_return co_await showing;
}

QCoro::Task<std::optional<QString>> showIndustryPickerDialog(QWidget *context, std::optional<QString> current,
                                                             const AppPalette &palette)
{
    auto showing = IndustryPickerDialog::show(context, std::move(current), &palette);
    co_return co_await showing;
}

} // namespace corvana

#include "moc_industry_picker_dialog.cpp"
