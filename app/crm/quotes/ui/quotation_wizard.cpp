/*
 * Lets the user create a quotation in three steps: choose a client, set product quantities, then
 * confirm and submit. The chosen client, the quantities, the current step and the submitting flag
 * are the state, and the render functions derive the widgets from them, so a change to the state
 * is followed by the matching render call. The product list paints its steppers through a
 * delegate, and taps and typed numbers both end in setQuantity. Loads and the submission are
 * coroutines that check whether the wizard still exists after they resume. A failed submission
 * re-reads the catalogue, drops products that are gone and returns to the product step. show()
 * wraps the wizard in a dialog route and answers whether a quotation was created.
 */
#include "app/crm/quotes/ui/quotation_wizard.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/quotes/quote_data_source.h"
#include "app/crm/quotes/ui/quote_view.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

const QString kWizardTag = QStringLiteral("QuotationCreate");
// Serves both as the page size of the client request and as the number named in the note under the
// list, so the two stay in step.
constexpr int kClientLimit = 100;
// Height of the part of a product row that holds the name, price and stepper. Painting, hit
// testing and editor placement build their row rectangle from it, so the attribute chips below do
// not shift the buttons.
constexpr int kRowHeight = 56;
constexpr int kChipRowHeight = 22;

// Rounds to the nearest whole number, halves away from zero: 2.5 gives "3".
QString wholeNumber(double value)
{
    return QString::number(qint64(std::llround(value)));
}

// A radio mark: a filled ring in the accent colour when chosen.
class RadioMark : public QWidget
{
public:
    // The state is fixed at construction. A new choice shows because renderClients builds new rows
    // with new marks, not because an existing mark changes.
    RadioMark(bool on, QWidget *parent) : QWidget(parent), m_on(on) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor c = m_on ? p.accent : p.textTertiary;
        painter.setPen(QPen(c, 1.6));
        painter.setBrush(Qt::NoBrush);
        // With a pen of 1.6 the ring reaches from 1.2 to 16.8, which keeps it inside the 18 px
        // widget.
        painter.drawEllipse(QRectF(2, 2, 14, 14));
        if (m_on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(QRectF(5.5, 5.5, 7, 7));
        }
    }

private:
    bool m_on;
};

} // namespace

// ---------------------------------------------------------------- quantity field

QuantityField::QuantityField(double value, std::function<void(double)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    // A zero starts as an empty field, so the hint "0" shows and the first digit typed does not
    // end up beside an existing zero.
    setObjectName(QStringLiteral("quantityField"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    FormTextField::Options o;
    o.hint = QStringLiteral("0");
    o.text = value == 0 ? QString() : wholeNumber(value);
    // Five digits cap typed input at 99999, which fits an int. With letters and signs excluded as
    // well, toInt below fails just for an empty field.
    o.maxLength = 5;
    o.allowedCharacters = QStringLiteral("0123456789");
    o.compact = true;
    QPointer<QuantityField> self(this);
    o.onChanged = [self](const QString &text) {
        if (!self || !self->m_onChanged)
            return;
        bool ok = false;
        const int n = text.toInt(&ok);
        // An emptied field reports 0, which takes the product out of the selection.
        self->m_onChanged(ok ? double(n) : 0.0);
    };
    m_field = new FormTextField(std::move(o), this);
    m_field->lineEdit()->setAlignment(Qt::AlignCenter);
    QFont f = m_field->lineEdit()->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    m_field->lineEdit()->setFont(f);
    setFixedWidth(44);
    row->addWidget(m_field);
    // The view focuses the editor it opens and selects the text of the line
    // edit behind its focus proxies: without one the first keys went nowhere.
    setFocusProxy(m_field->lineEdit());
}

// Compares numbers instead of strings, so text that already means the value stays as typed. With
// "05" in the field and a value of 5 nothing is rewritten. This matters because typing comes back
// here through setQuantity, and a rewrite would disturb the user's text in mid-edit.
void QuantityField::setValue(double value)
{
    bool ok = false;
    const int typed = m_field->text().toInt(&ok);
    if ((ok ? typed : 0) != std::llround(value))
        m_field->setText(value == 0 ? QString() : wholeNumber(value));
}

QString QuantityField::text() const
{
    return m_field->text();
}

// ---------------------------------------------------------------- quantities

double QuoteQuantities::value(const QString &productId) const
{
    // An id that was never set reads as 0, so callers need no separate check for its presence.
    const auto at = m_index.constFind(productId);
    return at == m_index.cend() ? 0.0 : m_entries.at(std::size_t(*at)).second;
}

// Keeps products in the order they were first set. Setting a quantity to 0 leaves the entry in
// place, so A 2, B 1, A 0, A 3 still lists A before B; only remove() gives up the position.
void QuoteQuantities::set(const QString &productId, double quantity)
{
    const auto at = m_index.constFind(productId);
    if (at != m_index.cend()) {
        m_entries[std::size_t(*at)].second = quantity;
        return;
    }
    // The size before the append is the position the new entry will get, so the index must be
    // written before emplace_back.
    m_index.insert(productId, qsizetype(m_entries.size()));
    m_entries.emplace_back(productId, quantity);
}

// Erasing moves later entries forward, so the positions are rebuilt from scratch. Removing the
// first of three entries turns positions 1 and 2 into 0 and 1; a kept index would then point at
// the wrong product or past the end.
void QuoteQuantities::remove(const QString &productId)
{
    if (!m_index.contains(productId))
        return;
    std::erase_if(m_entries, [&](const auto &e) { return e.first == productId; });
    m_index.clear();
    for (qsizetype i = 0; i < qsizetype(m_entries.size()); ++i)
        m_index.insert(m_entries.at(std::size_t(i)).first, i);
}

// Returns copies of the entries with a quantity above 0, in the order they were first set. Entries
// that went back to 0 are skipped here although they are still stored.
std::vector<std::pair<QString, double>> QuoteQuantities::selected() const
{
    std::vector<std::pair<QString, double>> out;
    for (const auto &e : m_entries) {
        if (e.second > 0)
            out.push_back(e);
    }
    return out;
}

bool QuoteQuantities::anySelected() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto &e) { return e.second > 0; });
}

// ---------------------------------------------------------------- model and delegate

WizardProductModel::WizardProductModel(const QuoteQuantities *quantities, QObject *parent)
    : QAbstractListModel(parent)
    , m_quantities(quantities)
{
}

// Replaces the shown rows in one model reset and rebuilds the map from product id to row. A reset
// makes the view drop its open editor and lay out again, so quantity edits do not go through here.
void WizardProductModel::setProducts(std::vector<Product> shown)
{
    beginResetModel();
    m_products = std::move(shown);
    m_rows.clear();
    m_rows.reserve(qsizetype(m_products.size()));
    for (int i = 0; i < int(m_products.size()); ++i)
        m_rows.insert(m_products.at(std::size_t(i)).id, i);
    endResetModel();
}

int WizardProductModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a product row, and those have no children.
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant WizardProductModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_products.size()))
        return {};
    const Product &p = m_products.at(std::size_t(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return p.name;
    case quantityRole:
        // The quantity is read from the shared QuoteQuantities at the moment of asking and no copy
        // is kept. After a change a repaint of the row is therefore enough to show the new number.
        return m_quantities->value(p.id);
    default:
        return {};
    }
}

Qt::ItemFlags WizardProductModel::flags(const QModelIndex &index) const
{
    // Qt opens an editor only on an item that carries this flag, so without it the view->edit()
    // call in the delegate would fail.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

WizardProductDelegate::WizardProductDelegate(std::function<void(const QString &, double)> setQuantity, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_setQuantity(std::move(setQuantity))
{
}

// The three rectangles are measured from the right edge and shared by paint, editorEvent and
// updateEditorGeometry, so what is drawn is what reacts. For a row at x 0 and 400 wide, right() is
// 399: plus covers 363 to 390, the quantity 315 to 358 and minus 283 to 310, with gaps of 4 px.
QRect WizardProductDelegate::plusRect(const QRect &row)
{
    return {row.right() - 36, row.top() + (kRowHeight - 28) / 2, 28, 28};
}

QRect WizardProductDelegate::quantityRect(const QRect &row)
{
    // The width of 44 equals the fixed width of QuantityField, so the editor covers the painted
    // number exactly.
    return {row.right() - 36 - 4 - 44, row.top() + (kRowHeight - 32) / 2, 44, 32};
}

QRect WizardProductDelegate::minusRect(const QRect &row)
{
    return {row.right() - 36 - 4 - 44 - 4 - 28, row.top() + (kRowHeight - 28) / 2, 28, 28};
}

// A row without attributes is 56 + 8 = 64 px high, one with attributes 56 + 22 + 8 = 86. The last
// 8 px are the gap between rows, which paint leaves empty.
QSize WizardProductDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked here and in the other delegate methods, so the view must use
    // WizardProductModel directly, without a proxy model in between.
    const auto *model = static_cast<const WizardProductModel *>(index.model());
    const bool chips = !model->product(index.row()).attributes.empty();
    return {option.rect.width(), kRowHeight + (chips ? kChipRowHeight : 0) + 8};
}

void WizardProductDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const WizardProductModel *>(index.model());
    const Product &product = model->product(index.row());
    const double q = model->data(index, WizardProductModel::quantityRole).toDouble();
    const AppPalette &p = AppPalette::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Takes the row gap off the bottom and one pixel off the right. editorEvent and
    // updateEditorGeometry subtract the same pixel from the width; if one of them changes alone,
    // taps and the editor drift away from the painted buttons.
    const QRect box = option.rect.adjusted(0, 0, -1, -8);
    // The 1 px border is filled as a ring: stroking a path as wide as the row
    // cost a quantity edit most of its repaint.
    QPainterPath inner;
    inner.addRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 9.5, 9.5);
    QPainterPath ring;
    // With the odd-even rule the area covered by both rounded rectangles counts twice and stays
    // empty, which leaves just the 1 px band between them.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(QRectF(box), 10.5, 10.5);
    ring.addPath(inner);
    const bool chosen = q > 0;
    painter->fillPath(inner, chosen ? withAlpha(p.accent, 0.06) : p.surface);
    painter->fillPath(ring, chosen ? p.accent : p.border);

    const QRect row(box.left(), box.top(), box.width(), kRowHeight);
    // Text stops 8 px before the minus button. In a row 400 px wide at x 0 that is 283 - 8 = 275,
    // so the name has 275 - 12 = 263 px before it is elided.
    const int textRight = minusRect(row).left() - 8;
    QFont name = option.font;
    name.setPixelSize(13);
    name.setWeight(QFont::DemiBold);
    painter->setFont(name);
    painter->setPen(p.textPrimary);
    const QRect nameRect(row.left() + 12, row.top() + 8, textRight - row.left() - 12, 18);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name).elidedText(product.name, Qt::ElideRight, nameRect.width()));
    QFont small = option.font;
    small.setPixelSize(12);
    painter->setFont(small);
    painter->setPen(p.textSecondary);
    QString price = QStringLiteral("¥") + moneyFormat(product.basePrice);
    if (product.unitOfMeasure && !product.unitOfMeasure->isEmpty())
        price += QStringLiteral("/") + *product.unitOfMeasure;
    painter->drawText(QRect(row.left() + 12, row.top() + 28, nameRect.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                      price);
    if (!product.attributes.empty()) {
        QFont chip = option.font;
        chip.setPixelSize(10);
        painter->setFont(chip);
        const QFontMetrics fm(chip);
        int x = row.left() + 12;
        // row.bottom() is the last pixel of the 56 px part, so the chips start at 57 and end at
        // 72, inside the 78 px box of a row with attributes.
        const int y = row.bottom() + 2;
        for (const auto &[key, value] : product.attributes) {
            const QString text = key + QStringLiteral(": ") + value;
            const int w = fm.horizontalAdvance(text) + 12;
            // The first chip that does not fit ends the line. Later, shorter ones are left out
            // too, so the attributes shown are a prefix of the list in its own order.
            if (x + w > box.right() - 8)
                break;
            QPainterPath chipPath;
            chipPath.addRoundedRect(QRectF(x, y, w, 16), 8, 8);
            painter->fillPath(chipPath, withAlpha(p.info, 0.10));
            painter->setPen(p.info);
            painter->drawText(QRect(x, y, w, 16), Qt::AlignCenter, text);
            x += w + 6;
        }
    }
    // At quantity 0 the minus sign is drawn in the faint tone, matching editorEvent, where a tap
    // on it then changes nothing.
    paintGlyph(*painter, Glyph::remove, QRectF(minusRect(row)).adjusted(5, 5, -5, -5), chosen ? p.textPrimary : p.textTertiary);
    const QRect qty = quantityRect(row);
    QPainterPath qtyPath;
    qtyPath.addRoundedRect(QRectF(qty), 6, 6);
    painter->fillPath(qtyPath, p.surfaceRaised);
    QFont qfont = option.font;
    qfont.setPixelSize(13);
    qfont.setWeight(QFont::DemiBold);
    painter->setFont(qfont);
    painter->setPen(chosen ? p.textPrimary : p.textTertiary);
    painter->drawText(qty, Qt::AlignCenter, chosen ? wholeNumber(q) : QStringLiteral("0"));
    paintGlyph(*painter, Glyph::add, QRectF(plusRect(row)).adjusted(5, 5, -5, -5), p.textPrimary);
    painter->restore();
}

// The callback holds the product id, not the index, so typed values reach the right product even
// if the rows have been filtered differently since. Values are written as the field reports them
// and do not wait for the editor to close.
QWidget *WizardProductDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = static_cast<const WizardProductModel *>(index.model());
    const QString id = model->product(index.row()).id;
    const double q = model->data(index, WizardProductModel::quantityRole).toDouble();
    auto setQuantity = m_setQuantity;
    auto *editor = new QuantityField(q, [setQuantity, id](double value) { setQuantity(id, value); }, parent);
    return editor;
}

void WizardProductDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    // Rebuilds the row rectangle that paint uses: the top 56 px without the last pixel of width.
    // Using the full item height would centre nothing differently, but using the full width would
    // move the editor one pixel to the right.
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width() - 1, kRowHeight);
    editor->setGeometry(quantityRect(row));
}

// Turns a released click into a stepper action, using the rectangles that paint drew. Other
// events, and releases outside the three areas, go to the base class.
bool WizardProductDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *m = static_cast<const WizardProductModel *>(model);
    const QString id = m->product(index.row()).id;
    const double q = m->data(index, WizardProductModel::quantityRole).toDouble();
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width() - 1, kRowHeight);
    if (minusRect(row).contains(at)) {
        // At 0 there is nothing to take away, but the tap still counts as handled and does not
        // reach the base class.
        if (q > 0)
            m_setQuantity(id, q - 1);
        return true;
    }
    if (plusRect(row).contains(at)) {
        m_setQuantity(id, q + 1);
        return true;
    }
    if (quantityRect(row).contains(at)) {
        // option.widget is const, while edit() changes the view, hence the cast. The call leads
        // back to createEditor and is the way an editor opens, since the view's own edit triggers
        // are switched off.
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
            view->edit(index);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---------------------------------------------------------------- wizard

QuotationWizard::QuotationWizard(std::optional<QString> customerId, std::optional<QString> customerName,
                                 std::function<void(bool)> close, QWidget *parent)
    : QWidget(parent)
    , m_close(std::move(close))
    , m_clients_repo(clientRepository())
    , m_source(quoteDataSource())
{
    setObjectName(QStringLiteral("quotationWizard"));
    // A caller that already knows the client gets it preselected, so step 0 counts as complete
    // from the start. An empty id is treated like no client at all. The record is built from id
    // and name alone, which are the fields the wizard reads from a selection.
    if (customerId && !customerId->isEmpty()) {
        Client host;
        host.id = *customerId;
        host.name = customerName.value_or(QString());
        host.createdAt = DateTime::now();
        m_selected = host;
    }
    // The callbacks below capture this guarded pointer instead of the raw one, so a callback that
    // fires after the wizard is gone does nothing.
    QPointer<QuotationWizard> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(toneLabel(QStringLiteral("新建报价"), 18, QFont::Bold, [](const AppPalette &p) { return p.textPrimary; }, this), 1);
    auto *closeIcon = new IconButton(Glyph::close, 20, &AppPalette::textSecondary, this);
    closeIcon->setObjectName(QStringLiteral("wizardClose"));
    closeIcon->setToolTip(QStringLiteral("关闭"));
    closeIcon->setAccessibleName(QStringLiteral("关闭"));
    closeIcon->setOnTap([self] {
        // Closing is refused while a submission runs, because its outcome is not yet known and the
        // caller would be told false for a quotation that may exist.
        if (self && !self->m_submitting && self->m_close)
            self->m_close(false);
    });
    m_closeIcon = closeIcon;
    header->addWidget(closeIcon);
    column->addLayout(header);

    auto *scroll = verticalScrollArea(this);
    scroll->setObjectName(QStringLiteral("wizardSteps"));
    // The panel's own surface shows through; a filled viewport paints the window colour.
    scroll->viewport()->setAutoFillBackground(false);
    auto *stepper = new QWidget;
    auto *steps = new QVBoxLayout(stepper);
    steps->setContentsMargins(0, 0, 8, 0);
    steps->setSpacing(6);
    const QStringList titles{QStringLiteral("选择客户"), QStringLiteral("选择产品"), QStringLiteral("确认并提交")};
    // The marks, headers and bodies are appended once per pass, so their list position is the step
    // number that renderSteps and tapStep work with.
    for (int i = 0; i < 3; ++i) {
        auto *headerBox = new QWidget;
        auto *line = new QHBoxLayout(headerBox);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto *mark = toneLabel(QString::number(i + 1), 12, QFont::Bold, [](const AppPalette &p) { return p.onAccent; }, headerBox);
        mark->setObjectName(QStringLiteral("stepMark"));
        mark->setAlignment(Qt::AlignCenter);
        mark->setFixedSize(24, 24);
        m_marks.append(mark);
        line->addWidget(mark);
        line->addWidget(toneLabel(titles.at(i), 14, QFont::DemiBold, [](const AppPalette &p) { return p.textPrimary; }, headerBox), 1);
        auto *tap = new Clickable({}, stepper);
        tap->setObjectName(QStringLiteral("stepHeader"));
        tap->setAccessibleName(titles.at(i));
        auto *tapLayout = new QHBoxLayout(tap);
        tapLayout->setContentsMargins(0, 0, 0, 0);
        tapLayout->addWidget(headerBox);
        tap->setAction([self, i] {
            if (self)
                self->tapStep(i);
        });
        m_headers.append(tap);
        steps->addWidget(tap);
        auto *body = new QWidget(stepper);
        auto *bodyColumn = new QVBoxLayout(body);
        // The indent of 34 is the 24 px mark plus the 10 px spacing, which lines the body up with
        // the step title.
        bodyColumn->setContentsMargins(34, 0, 0, 8);
        bodyColumn->setSpacing(8);
        m_bodies.append(body);
        steps->addWidget(body);
    }
    steps->addStretch();
    scroll->setWidget(stepper);
    stepper->setAutoFillBackground(false);  // setWidget turns it on
    column->addWidget(scroll, 1);

    // step 0
    auto *b0 = static_cast<QVBoxLayout *>(m_bodies.at(0)->layout());
    m_selectedLabel = toneLabel(QString(), 13, QFont::DemiBold, [](const AppPalette &p) { return p.success; }, m_bodies.at(0));
    m_selectedLabel->setObjectName(QStringLiteral("selectedClient"));
    b0->addWidget(m_selectedLabel);
    m_clientTimer = new QTimer(this);
    // Single shot, and restarted by setClientSearch on each change of the text, so a request goes
    // out once typing has paused for the interval.
    m_clientTimer->setSingleShot(true);
    m_clientTimer->setInterval(300);
    connect(m_clientTimer, &QTimer::timeout, this, [this] {
        // A QCoro task starts running at the call and goes on after its handle is destroyed, so
        // dropping it here does not cancel the load. The same holds for the other loads and for
        // create().
        auto loading = loadClients();
        Q_UNUSED(loading);
    });
    m_clientSearch = new SearchInput(QStringLiteral("搜索客户名称"), 36, [self](const QString &text) {
        if (self)
            self->setClientSearch(text);
    }, false, m_bodies.at(0));
    m_clientSearch->setObjectName(QStringLiteral("clientSearch"));
    b0->addWidget(m_clientSearch);
    m_clientBusy = new BusyRing(24, m_bodies.at(0));
    b0->addWidget(m_clientBusy, 0, Qt::AlignHCenter);
    m_clientFailedRow = new QWidget(m_bodies.at(0));
    {
        auto *r = new QHBoxLayout(m_clientFailedRow);
        r->setContentsMargins(0, 0, 0, 0);
        r->addWidget(IconButton::mark(Glyph::cloudOff, 18, &AppPalette::textTertiary, m_clientFailedRow));
        r->addWidget(toneLabel(QStringLiteral("客户列表加载失败，请检查网络后重试"), 13, QFont::Normal,
                               [](const AppPalette &p) { return p.textSecondary; }, m_clientFailedRow), 1);
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [self] {
            if (self) {
                auto loading = self->loadClients();
                Q_UNUSED(loading);
            }
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_clientFailedRow);
        retry->setObjectName(QStringLiteral("retryClients"));
        r->addWidget(retry);
    }
    b0->addWidget(m_clientFailedRow);
    auto *clientScroll = verticalScrollArea(m_bodies.at(0));
    clientScroll->setMaximumHeight(200);
    clientScroll->viewport()->setAutoFillBackground(false);
    m_clientList = clientScroll;
    b0->addWidget(m_clientList);

    // step 1
    auto *b1 = static_cast<QVBoxLayout *>(m_bodies.at(1)->layout());
    m_productSearch = new SearchInput(QStringLiteral("搜索产品名称 / SKU"), 36, [self](const QString &text) {
        if (self)
            self->setProductQuery(text);
    }, false, m_bodies.at(1));
    m_productSearch->setObjectName(QStringLiteral("productSearch"));
    b1->addWidget(m_productSearch);
    m_productBusy = new BusyRing(24, m_bodies.at(1));
    b1->addWidget(m_productBusy, 0, Qt::AlignHCenter);
    m_productFailedRow = new QWidget(m_bodies.at(1));
    {
        auto *r = new QHBoxLayout(m_productFailedRow);
        r->setContentsMargins(0, 0, 0, 0);
        r->addWidget(IconButton::mark(Glyph::cloudOff, 18, &AppPalette::textTertiary, m_productFailedRow));
        r->addWidget(toneLabel(QStringLiteral("产品目录加载失败，请检查网络后重试"), 13, QFont::Normal,
                               [](const AppPalette &p) { return p.textSecondary; }, m_productFailedRow), 1);
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [self] {
            if (self) {
                auto loading = self->loadProducts();
                Q_UNUSED(loading);
            }
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_productFailedRow);
        retry->setObjectName(QStringLiteral("retryProducts"));
        r->addWidget(retry);
    }
    b1->addWidget(m_productFailedRow);
    // The model gets a pointer to the wizard's own quantities, so filtering the list or loading it
    // again leaves the chosen numbers alone.
    m_productModel = new WizardProductModel(&m_quantities, this);
    m_productView = new QListView(m_bodies.at(1));
    m_productView->setObjectName(QStringLiteral("productList"));
    m_productView->setFrameShape(QFrame::NoFrame);
    // Rows with attribute chips are taller than the others, so the view has to ask for the size of
    // each one.
    m_productView->setUniformItemSizes(false);
    // With no triggers set, a double click or a key press opens no editor; a tap on the number
    // does so through the delegate.
    m_productView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_productView->setSelectionMode(QAbstractItemView::NoSelection);
    m_productView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_productView->setModel(m_productModel);
    m_productView->setItemDelegate(new WizardProductDelegate([self](const QString &id, double q) {
        if (self)
            self->setQuantity(id, q);
    }, m_productView));
    // The list scrolls inside a fixed height, so a long catalogue does not stretch the step around
    // it.
    m_productView->setFixedHeight(260);
    m_productView->viewport()->setAutoFillBackground(false);
    b1->addWidget(m_productView);
    m_productEmpty = toneLabel(QStringLiteral("产品目录为空，请先在「客户 → 产品库」页签添加产品"), 13, QFont::Normal,
                               [](const AppPalette &p) { return p.textTertiary; }, m_bodies.at(1));
    m_productEmpty->setObjectName(QStringLiteral("productEmpty"));
    b1->addWidget(m_productEmpty);
    m_productNoMatch = toneLabel(QStringLiteral("未找到匹配产品"), 13, QFont::Normal,
                                 [](const AppPalette &p) { return p.textTertiary; }, m_bodies.at(1));
    b1->addWidget(m_productNoMatch);

    // step 2
    auto *b2 = static_cast<QVBoxLayout *>(m_bodies.at(2)->layout());
    m_customerLine = toneLabel(QString(), 13, QFont::Normal, [](const AppPalette &p) { return p.textPrimary; }, m_bodies.at(2));
    m_customerLine->setObjectName(QStringLiteral("summaryCustomer"));
    // Long client and product names wrap; unwrapped they widened the step
    // past the dialog and cut off the amounts and the fields below.
    m_customerLine->setWordWrap(true);
    b2->addWidget(m_customerLine);
    m_summary = toneLabel(QString(), 12, QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, m_bodies.at(2));
    m_summary->setObjectName(QStringLiteral("summaryLines"));
    m_summary->setWordWrap(true);
    b2->addWidget(m_summary);
    b2->addWidget(new DividerLine(Qt::Horizontal, m_bodies.at(2)));
    m_estimateLabel = toneLabel(QString(), 15, QFont::Bold, [](const AppPalette &p) { return p.textPrimary; }, m_bodies.at(2));
    m_estimateLabel->setObjectName(QStringLiteral("estimate"));
    b2->addWidget(m_estimateLabel);
    auto *validity = new QHBoxLayout;
    validity->setSpacing(8);
    validity->addWidget(toneLabel(QStringLiteral("有效期（天）："), 13, QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, m_bodies.at(2)));
    // setValidityDays repeats these numbers and matches them to the chips by position, so a change
    // here has to be made there in the same order.
    for (int days : {7, 15, 30, 60}) {
        auto *chip = new ToggleChip(QString::number(days), days == m_validityDays, [self, days] {
            if (self)
                self->setValidityDays(days);
        }, m_bodies.at(2));
        chip->setObjectName(QStringLiteral("validityChip"));
        m_validityChips.append(chip);
        validity->addWidget(chip);
    }
    validity->addStretch();
    b2->addLayout(validity);
    FormTextField::Options terms;
    terms.label = QStringLiteral("条款与条件（可选）");
    // The hint shows the text that createBody sends when the field is left blank, so the user can
    // read the default before accepting it.
    terms.hint = QStringLiteral("留空则使用默认条款：") + DEFAULT_QUOTE_TERMS;
    terms.maxLines = 3;
    terms.minLines = 2;
    terms.compact = true;
    m_terms = new FormTextField(std::move(terms), m_bodies.at(2));
    m_terms->setObjectName(QStringLiteral("terms"));
    b2->addWidget(m_terms);
    FormTextField::Options notes;
    notes.label = QStringLiteral("备注（可选）");
    notes.maxLines = 3;
    notes.minLines = 2;
    notes.compact = true;
    m_notes = new FormTextField(std::move(notes), m_bodies.at(2));
    m_notes->setObjectName(QStringLiteral("notes"));
    b2->addWidget(m_notes);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_back = new CorvanaButton(QStringLiteral("上一步"), [self] {
        if (self && self->m_step > 0)
            self->setStep(self->m_step - 1);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_next = new CorvanaButton(QStringLiteral("下一步"), [self] {
        // Checks canProceed again at the tap, so the move does not depend on the button having
        // been disabled in time.
        if (self && self->m_step < 2 && self->canProceed(self->m_step))
            self->setStep(self->m_step + 1);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, this);
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_create = new CorvanaButton(QStringLiteral("创建报价单"), [self] {
        if (self) {
            auto creating = self->create();
            Q_UNUSED(creating);
        }
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, this);
    m_create->setObjectName(QStringLiteral("createButton"));
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    // The widgets must all exist by now, since the render functions touch them without null
    // checks. The loads come last because each runs up to its first suspension inside the call and
    // renders its busy state on the way.
    renderClients();
    renderProducts();
    renderSummary();
    renderSteps();
    auto clients = loadClients();
    Q_UNUSED(clients);
    auto products = loadProducts();
    Q_UNUSED(products);
}

// Requests in flight are not cancelled. Their coroutines find the guarded pointer null when they
// resume and return without touching the wizard.
QuotationWizard::~QuotationWizard()
{
    m_clientTimer->stop();
}

void QuotationWizard::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    paintFramedBox(p, this, palette.surfaceRaised, palette.border, 12);
}

void QuotationWizard::setSearchDelay(std::chrono::milliseconds delay)
{
    m_clientTimer->setInterval(int(delay.count()));
}

// Says whether a step may be left in the forward direction: step 0 needs a client, step 1 at least
// one quantity above 0. The last step asks for nothing more, because its fields are optional or
// have a default.
bool QuotationWizard::canProceed(int step) const
{
    if (step == 0)
        return m_selected.has_value();
    if (step == 1)
        return m_quantities.anySelected();
    return true;
}

// Checks client and products again instead of relying on the step reached, since the user can go
// back and clear a quantity. The submitting flag in it stops a second tap from sending the
// quotation twice.
bool QuotationWizard::canCreate() const
{
    return m_selected && m_quantities.anySelected() && !m_submitting;
}

void QuotationWizard::setStep(int step)
{
    // The step must be stored before rendering, because renderSummary returns early unless the
    // confirmation is the current step. It skipped the edits made on earlier steps, so it has to
    // run on arrival.
    m_step = std::clamp(step, 0, 2);
    renderSteps();
    if (m_step == 2)
        renderSummary();
}

// Going back is free, while going forward needs each step in between to be complete. From step 0
// with a client but no quantities, a tap on step 2 passes the check for 0, fails the one for 1 and
// leaves the wizard where it is.
void QuotationWizard::tapStep(int target)
{
    if (target <= m_step) {
        setStep(target);
        return;
    }
    for (int s = m_step; s < target; ++s) {
        if (!canProceed(s))
            return;
    }
    setStep(target);
}

void QuotationWizard::renderSteps()
{
    for (int i = 0; i < 3; ++i) {
        m_bodies.at(i)->setVisible(i == m_step);
        // Complete and active are independent. After going back from step 1 to step 0 with
        // quantities set, the second mark shows the tick but has the pending colour. The third
        // step has no completed state.
        const bool complete = (i == 0 && m_selected) || (i == 1 && m_quantities.anySelected());
        const bool active = i <= m_step;
        StyledLabel *mark = m_marks.at(i);
        mark->setPlainText(complete ? QStringLiteral("✓") : QString::number(i + 1));
        mark->setProperty("complete", complete);
        // A pending mark sits on the border tone, where the accent's text colour vanishes in the light palette.
        mark->setStyleFn([active](const AppPalette &p) {
            return textStyle(12, QFont::Bold, active ? p.onAccent : p.textSecondary);
        });
        mark->setAutoFillBackground(false);
        const AppPalette &p = AppPalette::of(this);
        QPalette pal = mark->palette();
        // Automatic background filling paints with the Window role, so this colour becomes the
        // tile behind the number or tick.
        pal.setColor(QPalette::Window, active ? p.accent : p.border);
        mark->setPalette(pal);
        mark->setAutoFillBackground(true);
    }
    m_back->setVisible(m_step > 0);
    m_next->setVisible(m_step < 2);
    m_next->setEnabled(canProceed(m_step));
    m_create->setVisible(m_step == 2);
    m_create->setEnabled(canCreate());
    m_create->setLabel(m_submitting ? QStringLiteral("创建中…") : QStringLiteral("创建报价单"));
    m_create->setLoading(m_submitting);
    if (m_closeIcon)
        m_closeIcon->setEnabled(!m_submitting);
}

void QuotationWizard::selectClient(const Client &client)
{
    // The selection is its own copy of the client, not a position in the list, so it survives a
    // search whose results no longer contain that client.
    m_selected = client;
    renderClients();
    renderSummary();
    renderSteps();
}

void QuotationWizard::setClientSearch(const QString &text)
{
    // The search field also calls this when its text changes. Writing back the same text is
    // skipped, so typing does not reset the field.
    if (m_clientSearch->text() != text)
        m_clientSearch->setText(text);
    m_clientTimer->start();
}

// Loads the first page of clients for the current search text. Calls may overlap, as with typing
// during a slow request; the generation number decides whose answer counts, and the latest call
// wins.
QCoro::Task<> QuotationWizard::loadClients()
{
    QPointer<QuotationWizard> self(this);
    // Whoever starts the load, the text is read now, so a search still waiting on the timer would
    // merely repeat this request.
    m_clientTimer->stop();
    const quint64 generation = ++m_clientGeneration;
    ++m_clientLoads;
    m_loadingClients = true;
    m_clientsFailed = false;
    renderClients();
    ClientQuery query;
    query.offset = 0;
    query.limit = kClientLimit;
    query.includeFacets = false;
    const QString keyword = m_clientSearch->text().trimmed();
    // A blank search leaves the filter unset, which is different from asking for an empty string.
    if (!keyword.isEmpty())
        query.search = keyword;
    // Copied to a local so that the coroutine does not have to read the member through a wizard
    // that may be gone.
    const auto repository = m_clients_repo;
    ClientPage page;
    bool failed = false;
    try {
        auto listing = repository->list(std::move(query));
        page = co_await listing;
        // A failure can arrive in two ways, as a flag on the page or as an exception, and both
        // lead to the same retry row.
        failed = page.failed;
    } catch (...) {
        Logger::error(QStringLiteral("报价向导加载客户失败"), kWizardTag, describeException(std::current_exception()));
        failed = true;
    }
    // The pointer is tested first because reading m_clientGeneration needs a living wizard. If
    // load 2 answers after load 3 has started, it leaves here without clearing the loading flag,
    // which now belongs to load 3.
    if (!self || generation != m_clientGeneration)
        co_return;
    m_loadingClients = false;
    m_clientsFailed = failed;
    // After a failure the old clients stay in memory, though renderClients hides them while the
    // retry row shows.
    if (!failed) {
        m_clients = std::move(page.items);
        m_clientTotal = page.total;
    }
    renderClients();
}

// Brings the client step in line with the state and rebuilds the rows from scratch, so the radio
// marks follow the selection. Pointers to rows or to the note are good only until the next call.
void QuotationWizard::renderClients()
{
    m_selectedLabel->setVisible(m_selected.has_value());
    if (m_selected)
        m_selectedLabel->setPlainText(QStringLiteral("已选择：") + clientDisplayName(m_selected->name));
    // The ring appears when there is nothing to show yet. During a later search the previous rows
    // stay visible until the answer arrives, so the list does not flicker.
    m_clientBusy->setVisible(m_loadingClients && m_clients.empty());
    m_clientFailedRow->setVisible(!m_loadingClients && m_clientsFailed);
    m_clientList->setVisible(!m_clientsFailed && !(m_loadingClients && m_clients.empty()));
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("clientRows"));
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(2);
    QPointer<QuotationWizard> self(this);
    for (const Client &c : m_clients) {
        auto *row = new Clickable({}, rows);
        row->setObjectName(QStringLiteral("clientRow"));
        row->setAccessibleName(clientDisplayName(c.name));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(8);
        // Compared by id, because the selected client may have come from the caller and not from
        // this list.
        line->addWidget(new RadioMark(m_selected && m_selected->id == c.id, row));
        line->addWidget(toneLabel(clientDisplayName(c.name), 13, QFont::Normal, [](const AppPalette &p) { return p.textPrimary; }, row), 1);
        // The client is captured by value, since m_clients is replaced by the next successful
        // load.
        row->setAction([self, c] {
            if (self)
                self->selectClient(c);
        });
        list->addWidget(row);
    }
    m_clientNote = toneLabel(QStringLiteral("仅显示前 ") + QString::number(kClientLimit) + QStringLiteral(" 条，请用搜索缩小范围"),
                             11, QFont::Normal, [](const AppPalette &p) { return p.textTertiary; }, rows);
    m_clientNote->setObjectName(QStringLiteral("clientNote"));
    m_clientNote->setAlignment(Qt::AlignCenter);
    // Shown when the server counts more matches than were loaded: with 250 matches and 100 rows it
    // appears, with 40 of 40 it stays hidden.
    m_clientNote->setVisible(m_clientTotal > qint64(m_clients.size()));
    list->addWidget(m_clientNote);
    list->addStretch();
    // QScrollArea deletes its previous widget here, which also removes the old rows and the old
    // note. Background filling can be switched off only after this call, because setWidget
    // switches it on.
    static_cast<QScrollArea *>(m_clientList)->setWidget(rows);
    rows->setAutoFillBackground(false);
}

QList<QWidget *> QuotationWizard::clientRows() const
{
    QList<QWidget *> out;
    for (auto *w : m_clientList->findChildren<Clickable *>(QStringLiteral("clientRow")))
        out.append(w);
    return out;
}

// Reads the whole catalogue once, so searching products needs no further requests. Overlapping
// calls are told apart by a generation number, as in loadClients.
QCoro::Task<> QuotationWizard::loadProducts()
{
    QPointer<QuotationWizard> self(this);
    const quint64 generation = ++m_productGeneration;
    m_loadingProducts = true;
    m_productsFailed = false;
    renderProducts();
    const auto source = m_source;
    ProductListResult result;
    try {
        auto listing = listAllProducts(source);
        result = co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("报价向导加载产品失败"), kWizardTag, describeException(std::current_exception()));
        result.loadFailed = true;
    }
    if (!self || generation != m_productGeneration)
        co_return;
    m_loadingProducts = false;
    m_productsFailed = result.loadFailed;
    if (!result.loadFailed) {
        // List and index are replaced together, because the index stores positions in exactly this
        // list. A failed load leaves both as they were, so names and prices already known remain
        // usable in the summary.
        m_products = std::move(result.products);
        m_productIndex.clear();
        for (qsizetype i = 0; i < qsizetype(m_products.size()); ++i)
            m_productIndex.insert(m_products.at(std::size_t(i)).id, i);
    }
    renderProducts();
    // Names and prices in the confirmation come from the catalogue, so it has to be written again
    // in case it is the step on show.
    renderSummary();
}

void QuotationWizard::setProductQuery(const QString &text)
{
    if (m_productSearch->text() != text)
        m_productSearch->setText(text);
    // Filters at once and without a timer, because the search runs over products already in
    // memory.
    m_productQuery = text;
    renderProducts();
}

// Applies the search to the catalogue and picks what the step shows: ring, retry row, list or one
// of two messages. Products that are filtered out keep their quantities, so a search does not
// change the selection.
void QuotationWizard::renderProducts()
{
    const QString q = m_productQuery.trimmed().toLower();
    std::vector<Product> shown;
    if (q.isEmpty()) {
        shown = m_products;
    } else {
        for (const Product &p : m_products) {
            // Matches on name or code without regard to case. A missing code counts as empty text,
            // which cannot contain a non-empty query, so such a product is found by its name
            // alone.
            if (p.name.toLower().contains(q) || p.code.value_or(QString()).toLower().contains(q))
                shown.push_back(p);
        }
    }
    const bool ready = !m_loadingProducts && !m_productsFailed;
    m_productBusy->setVisible(m_loadingProducts && m_products.empty());
    m_productFailedRow->setVisible(!m_loadingProducts && m_productsFailed);
    m_productView->setVisible(ready && !shown.empty());
    // The two messages exclude each other: an empty catalogue shows the first whatever the query
    // is, while five products with no match show the second.
    m_productEmpty->setVisible(ready && m_products.empty());
    m_productNoMatch->setVisible(ready && !m_products.empty() && shown.empty());
    // Must come last, since the list is moved away here and the visibility rules above still ask
    // whether it is empty.
    m_productModel->setProducts(std::move(shown));
}

// Falls back to the id when the catalogue does not hold the product, so a line keeps something to
// identify it by.
QString QuotationWizard::productNameOf(const QString &id) const
{
    const auto at = m_productIndex.constFind(id);
    return at == m_productIndex.cend() ? id : m_products.at(std::size_t(*at)).name;
}

// Sums base price times quantity over the selection: 2 at 10.50 and 3 at 4.00 give 33.00. Products
// without a catalogue entry add nothing. renderSummary builds its total by the same rule, so the
// two must change together.
double QuotationWizard::estimate() const
{
    double sum = 0;
    for (const auto &[id, quantity] : m_quantities.selected()) {
        const auto at = m_productIndex.constFind(id);
        if (at != m_productIndex.cend())
            sum += m_products.at(std::size_t(*at)).basePrice * quantity;
    }
    return sum;
}

void QuotationWizard::renderSummary()
{
    // The confirmation is laid out only while it shows: 200 lines re-laid
    // on every quantity edit would cost the list its frame.
    if (m_step != 2)
        return;
    m_customerLine->setPlainText(QStringLiteral("客户：") + (m_selected ? clientDisplayName(m_selected->name) : QStringLiteral("-")));
    QStringList lines;
    double sum = 0;
    for (const auto &[id, quantity] : m_quantities.selected()) {
        const auto at = m_productIndex.constFind(id);
        // A product missing from the catalogue still gets its line, with the id as its name and an
        // amount of 0, so the selection is shown in full.
        const double price = at == m_productIndex.cend() ? 0.0 : m_products.at(std::size_t(*at)).basePrice;
        if (at != m_productIndex.cend())
            sum += price * quantity;
        lines.append(QStringLiteral("· ") + productNameOf(id) + QStringLiteral(" × ") + wholeNumber(quantity)
                     + QStringLiteral(" = ¥") + moneyFormat(price * quantity));
    }
    m_summary->setPlainText(lines.join(QLatin1Char('\n')));
    m_estimateLabel->setPlainText(QStringLiteral("预估合计：¥") + moneyFormat(sum));
}

// The common path for the stepper buttons and the number editor. It stores the value, repaints the
// one row, brings an open editor in line and then updates the summary and the step marks where
// needed.
void QuotationWizard::setQuantity(const QString &productId, double quantity)
{
    // Negative amounts become 0, which means not selected.
    const double q = std::max(0.0, quantity);
    // Has to be read before the new value is stored, because the comparison at the end looks for
    // the change between none and some selected.
    const bool wasSelected = m_quantities.anySelected();
    m_quantities.set(productId, q);
    // Only the row is repainted: a dataChanged would have the list, whose rows
    // differ in height, lay out all of its items again.
    const int row = m_productModel->rowOf(productId);
    // A product hidden by the current search has no row, but its quantity has been stored all the
    // same.
    if (row >= 0) {
        m_productView->update(m_productModel->index(row));
        // A tap on plus or minus may come while the number editor is open on that row, and its
        // text must follow. If the editor itself caused the call, setValue finds the same number
        // and leaves the text alone.
        if (auto *editor = qobject_cast<QuantityField *>(m_productView->indexWidget(m_productModel->index(row))))
            editor->setValue(q);
    }
    renderSummary();
    // The marks and the buttons change only when the first line comes or the last goes.
    if (wasSelected != m_quantities.anySelected())
        renderSteps();
}

void QuotationWizard::setValidityDays(int days)
{
    // The value is kept and sent even when it matches no chip: 45 would leave the four chips
    // unselected.
    m_validityDays = days;
    const QList<int> values{7, 15, 30, 60};
    for (int i = 0; i < m_validityChips.size(); ++i)
        m_validityChips.at(i)->setSelected(values.at(i) == days);
}

// Builds the request from the current state. Items carry the product id and quantity, with no
// price or total, so the estimate on screen is not part of what is sent. With A at 2 and B at 0
// there is one item.
Json QuotationWizard::createBody() const
{
    Json items = Json::array();
    for (const auto &[id, quantity] : m_quantities.selected()) {
        Json line = Json::object();
        line["product_id"] = id.toStdString();
        line["quantity"] = quantity;
        items.push_back(std::move(line));
    }
    Json body = Json::object();
    body["customer_id"] = m_selected ? m_selected->id.toStdString() : std::string();
    body["customer_name"] = m_selected ? m_selected->name.toStdString() : std::string();
    body["items"] = std::move(items);
    body["valid_days"] = m_validityDays;
    const QString terms = m_terms->text().trimmed();
    // Terms are sent in either case, with blank input replaced by the default, whereas blank notes
    // are left out of the body entirely.
    body["terms"] = (terms.isEmpty() ? DEFAULT_QUOTE_TERMS : terms).toStdString();
    const QString notes = m_notes->text().trimmed();
    if (!notes.isEmpty())
        body["notes"] = notes.toStdString();
    return body;
}

// Submits the quotation and closes with true on success. On failure it lets
// recheckAfterFailedCreate explain the cause and change the selection, then makes the wizard
// usable again.
QCoro::Task<> QuotationWizard::create()
{
    if (!m_selected || !canCreate())
        co_return;
    QPointer<QuotationWizard> self(this);
    // Set before rendering, so the create button turns busy and the close button is disabled
    // before the request starts.
    m_submitting = true;
    renderSteps();
    // Taken before the wait, because the steps stay open to change while the request runs. The
    // later check must look at the lines that were sent, not at the ones selected by then.
    const auto lines = m_quantities.selected();
    const Json body = createBody();
    const auto source = m_source;
    std::optional<Quotation> created;
    bool raised = false;
    try {
        auto creating = source->createQuotation(body);
        created = co_await creating;
    } catch (...) {
        Logger::error(QStringLiteral("创建报价单失败"), kWizardTag, describeException(std::current_exception()));
        raised = true;
    }
    if (!self)
        co_return;
    // Success needs an answer with a non-empty id. An empty result or a quotation without an id
    // goes the same way as an exception.
    if (!raised && created && !created->id.isEmpty()) {
        showSuccessToast(this, QStringLiteral("报价单 ") + created->quoteNumber + QStringLiteral(" 已创建"));
        // Cleared before closing, so the wizard no longer reports itself as submitting while the
        // close callback runs. After that callback nothing of the wizard is touched, since it may
        // be on its way out.
        m_submitting = false;
        if (m_close)
            m_close(true);
        co_return;
    }
    // The submitting flag stays set during the check, so the quotation cannot be sent again until
    // the selection has been sorted out.
    co_await recheckAfterFailedCreate(lines);
    if (!self)
        co_return;
    m_submitting = false;
    renderSteps();
}

// Finds out whether the failure came from products that no longer exist. It compares the submitted
// lines with a fresh catalogue; lines that are gone are removed and named, otherwise a general
// message asks for a retry. The lines are taken by value, so the coroutine owns them across its
// waits.
QCoro::Task<> QuotationWizard::recheckAfterFailedCreate(std::vector<std::pair<QString, double>> lines)
{
    QPointer<QuotationWizard> self(this);
    const auto source = m_source;
    std::optional<ProductListResult> catalogue;
    try {
        auto listing = listAllProducts(source);
        catalogue = co_await listing;
    } catch (...) {
        Logger::warning(QStringLiteral("创建失败后复核产品目录失败"), kWizardTag, describeException(std::current_exception()).toStdString());
    }
    if (!self)
        co_return;
    // Without a readable catalogue nothing can be said about the products, so the selection stays
    // untouched.
    if (!catalogue || catalogue->loadFailed) {
        showErrorToast(this, QStringLiteral("创建失败，请重试"));
        co_return;
    }
    QSet<QString> ids;
    for (const Product &p : catalogue->products)
        ids.insert(p.id);
    // Every product was read; a single look-up only when the read fell short of the total.
    const bool short_ = qint64(catalogue->products.size()) < catalogue->total;
    QStringList invalid;
    for (const auto &[id, quantity] : lines) {
        Q_UNUSED(quantity);
        if (ids.contains(id))
            continue;
        bool valid = false;
        // An id missing from a complete read is gone. If 180 of 200 products were read, it may be
        // among the other 20, so it is asked for by itself.
        if (short_) {
            try {
                auto reading = source->getProduct(id);
                const std::optional<Product> product = co_await reading;
                valid = product.has_value();
            } catch (...) {
                Logger::warning(QStringLiteral("创建失败后复核产品失败"), kWizardTag, describeException(std::current_exception()).toStdString());
            }
            if (!self)
                co_return;
        }
        if (!valid)
            invalid.append(id);
    }
    // The products are all still there, so the cause lies elsewhere and the user keeps the
    // selection for another attempt.
    if (invalid.isEmpty()) {
        showErrorToast(this, QStringLiteral("创建失败，请重试"));
        co_return;
    }
    QStringList names;
    // The names must be collected before the catalogue is replaced: a removed product is known
    // only to the old list, and afterwards productNameOf would return its bare id.
    for (const QString &id : invalid)
        names.append(productNameOf(id));
    m_products = std::move(catalogue->products);
    m_productIndex.clear();
    for (qsizetype i = 0; i < qsizetype(m_products.size()); ++i)
        m_productIndex.insert(m_products.at(std::size_t(i)).id, i);
    // Quantities are dropped before the renders and the step change, so that the marks and the
    // next button already reflect what is left.
    for (const QString &id : invalid)
        m_quantities.remove(id);
    renderProducts();
    renderSummary();
    // Returns to the product step so the user sees the reduced selection before submitting again.
    // The create button recovers later, when create() clears the flag and renders once more.
    setStep(1);
    ErrorToastOptions toast;
    toast.title = QStringLiteral("有产品已失效");
    showErrorToast(this, QStringLiteral("有 ") + QString::number(invalid.size()) + QStringLiteral(" 个产品已失效，报价单未创建：")
                             + names.join(QStringLiteral("、")) + QStringLiteral("。已从选择中移除，请确认后重新提交"),
                   toast);
}

// Shows the wizard in a dialog route and waits for it to finish. The result is true after a
// successful creation and false for the close button or a dismissal.
QCoro::Task<bool> QuotationWizard::show(QWidget *context, std::optional<QString> customerId,
                                        std::optional<QString> customerName)
{
    // The wizard needs its close callback at construction, before the route exists. The shared
    // holder lets the callback reach the route that is filled in afterwards, and the guarded
    // pointer inside turns null if the route is destroyed.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto answer = std::make_shared<bool>(false);
    auto close = [route, answer](bool created) {
        // The first close decides. Later calls, or calls without a living route, leave the answer
        // as it is.
        if (!*route || (*route)->isFinished())
            return;
        *answer = created;
        (*route)->finish(created ? 1 : 0);
    };
    auto *wizard = new QuotationWizard(std::move(customerId), std::move(customerName), close);
    wizard->setMaximumSize(720, 640);
    wizard->setMinimumSize(520, 480);
    QPointer<QuotationWizard> guard(wizard);
    *route = new DialogRoute(context);
    (*route)->setObjectName(QStringLiteral("quotationWizardRoute"));
    (*route)->setContentMargin(32);
    (*route)->setContent(wizard);
    (*route)->setOnDismiss([guard, close] {
        // A dismissal during submission is ignored, the same rule the close button follows, so the
        // route stays until the outcome is known.
        if (guard && !guard->isSubmitting())
            close(false);
    });
    (*route)->present();
    auto answering = (*route)->answer();
    co_await answering;
    // Read from the shared flag and not from the route's own result. It starts as false, so a
    // route that ends without the close callback counts as nothing created.
    co_return *answer;
}

} // namespace corvana

#include "moc_quotation_wizard.cpp"
