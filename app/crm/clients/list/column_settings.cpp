/*
 * Runs the dialog in which the user shows, hides, reorders, renames, adds and deletes the columns
 * of the client list. ColumnSettings edits the page's own column list in place, and the model
 * reads that same list through a pointer, so there is no second copy to keep in step. The list
 * view turns taps and drags into callbacks. Reordering, visibility and label changes made here end
 * in afterChange(), which refreshes the dialog, notifies the page and saves. Deleting a custom
 * field waits for a confirmation and the backend before the page's list is touched.
 */
#include "app/crm/clients/list/column_settings.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/http/http_types.h"
#include "app/core/logger.h"
#include "app/crm/clients/custom_fields/custom_field_dialogs.h"
#include "app/crm/clients/custom_fields/custom_field_service.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace corvana {

namespace {

const QString kSettingsTag = QStringLiteral("ContactList");
constexpr int maxListHeight = 400;
// Side of the square for the edit, remove and handle boxes. The edit and trash glyphs are inset by
// 5 on each side, which leaves 14 pixels.
constexpr int iconBox = 24;

// Lets names be compared without regard to case or outer spaces: Phone followed by a space equals
// phone.
QString folded(const QString &text)
{
    return text.trimmed().toLower();
}

StyledLabel *captionLabel(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::caption(p); }, parent);
}

// A deletion the backend no longer knows is done too: the field is gone
// (deleted elsewhere, or a column another space stored), and else its column
// could never go.
bool isNotFound(std::exception_ptr error)
{
    // An exception_ptr can be examined only by rethrowing it, and it must not be null; the caller
    // tests that first. Anything other than an HttpError is swallowed and counts as not found out
    // to be a 404.
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return e.status() == 404;
    } catch (...) {
    }
    return false;
}

// The same rethrow as in isNotFound(), with the same need for a non-null pointer, but any status
// will do.
bool isHttpFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &) {
        return true;
    } catch (...) {
    }
    return false;
}

void paintHandle(QPainter &p, const QRect &box, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPointF c = QRectF(box).center();
    // The step of 2 skips 0, so there are two dot columns, 3 pixels left and right of the centre,
    // with three rows 5 pixels apart: six dots.
    for (int col = -1; col <= 1; col += 2) {
        for (int row = -1; row <= 1; ++row)
            p.drawEllipse(QPointF(c.x() + col * 3, c.y() + row * 5), 1.6, 1.6);
    }
}

} // namespace

// Compares with the label each other column displays, not just its default name. The column's own
// id is left out, so keeping its present name is no clash. An empty name is no clash either,
// because saving one goes back to the default label.
bool isColumnNameTaken(const QString &name, const QString &columnId, const ClientColumns &columns)
{
    const QString wanted = folded(name);
    if (wanted.isEmpty())
        return false;
    return std::any_of(columns.cbegin(), columns.cend(), [&](const ClientColumn &c) {
        return c.id != columnId && folded(c.displayLabel()) == wanted;
    });
}

// The one source of a row's geometry: the delegate paints from it and the list hit-tests with it,
// so both have to pass the same row and isCustom. Icons are placed from the right edge inwards and
// the label takes the rest. A custom row 300 wide from x 0 has right() 299, which gives handle 270
// to 293, remove 245 to 268, edit 220 to 243, checkbox 8 to 25 and label 35 to 215.
ColumnSettingsRowParts columnSettingsRowParts(const QRect &row, bool isCustom)
{
    ColumnSettingsRowParts parts;
    const int cy = row.center().y();
    parts.checkbox = QRect(row.left() + 8, cy - 9, 18, 18);
    int right = row.right() - 6;
    // QRect::right() is left plus width minus 1, hence the + 1 that makes the box end exactly on
    // right.
    parts.handle = QRect(right - iconBox + 1, cy - iconBox / 2, iconBox, iconBox);
    right = parts.handle.left() - 2;
    // A built-in row has no remove button: its rectangle stays empty and contains no point, and
    // the edit button moves into its place.
    if (isCustom) {
        parts.remove = QRect(right - iconBox + 1, cy - iconBox / 2, iconBox, iconBox);
        right = parts.remove.left() - 2;
    }
    parts.edit = QRect(right - iconBox + 1, cy - iconBox / 2, iconBox, iconBox);
    parts.label = QRect(parts.checkbox.right() + 10, row.top(), parts.edit.left() - parts.checkbox.right() - 14,
                        row.height());
    return parts;
}

// ---------------------------------------------------------------- model

ColumnSettingsModel::ColumnSettingsModel(const ClientColumns *columns, Reorder reorder, RowState state,
                                         QObject *parent)
    : QAbstractListModel(parent)
    , m_columns(columns)
    , m_reorder(std::move(reorder))
    , m_state(std::move(state))
{
}

int ColumnSettingsModel::rowCount(const QModelIndex &parent) const
{
    // The count comes from the live list, so a change to that list has to be followed by reload()
    // for the view to stay in step.
    return parent.isValid() || !m_columns ? 0 : int(m_columns->size());
}

// Gives null for a row out of range, including the -1 of an invalid index, so callers can pass the
// result of indexAt() unchecked. The pointer leads into the page's list and holds only until that
// list changes.
const ClientColumn *ColumnSettingsModel::column(int row) const
{
    if (!m_columns || row < 0 || row >= int(m_columns->size()))
        return nullptr;
    return &m_columns->at(std::size_t(row));
}

QVariant ColumnSettingsModel::data(const QModelIndex &index, int role) const
{
    const ClientColumn *c = column(index.row());
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Only the default name, or the id if there is none; the delegate draws the custom label
        // separately, after an arrow.
        return c->defaultLabel.isEmpty() ? c->id : c->defaultLabel;
    case Qt::CheckStateRole:
        return c->visible ? Qt::Checked : Qt::Unchecked;
    case ColumnRole:
        return c->id;
    case EditEnabledRole:
        // m_state returns a pair: edit allowed, then delete allowed. Without the callback both are
        // allowed, though deleting still needs a custom column.
        return m_state ? m_state(*c).first : true;
    case DeleteEnabledRole:
        return c->isCustom && (m_state ? m_state(*c).second : true);
    default:
        return {};
    }
}

Qt::ItemFlags ColumnSettingsModel::flags(const QModelIndex &index) const
{
    // Drops are accepted on the root but not on rows, so a dragged row lands between two others
    // and not on top of one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool ColumnSettingsModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                                   const QModelIndex &destinationParent, int destinationChild)
{
    // Takes a single top-level row, which is what a drag in a single-selection list carries.
    // destinationChild is the gap to insert before, counted while the row is still in its old
    // place; ColumnSettings::reorder() corrects for that. beginMoveRows() is not used, because the
    // callback changes the list and then resets the model through rebuild().
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || !column(sourceRow))
        return false;
    if (m_reorder)
        m_reorder(sourceRow, destinationChild);
    return true;
}

void ColumnSettingsModel::reload()
{
    // The list has already changed when this runs, so an empty reset is enough to make the view
    // read it again. It also drops the view's selection and current row.
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------- delegate

void ColumnSettingsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // The row is drawn from the column itself, which needs the concrete model; with a proxy in
    // between the cast would fail and nothing would be painted. This return comes before save(),
    // so the painter stays balanced.
    const auto *model = qobject_cast<const ColumnSettingsModel *>(index.model());
    const ClientColumn *c = model ? model->column(index.row()) : nullptr;
    if (!c)
        return;
    const AppPalette &palette = AppPalette::of(option.widget);
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(row, withAlpha(palette.accent, 0.06));
    p.setPen(palette.border);
    p.drawLine(row.bottomLeft() + QPoint(8, 0), row.bottomRight() - QPoint(8, 0));

    const ColumnSettingsRowParts parts = columnSettingsRowParts(row, c->isCustom);
    p.setPen(QPen(c->visible ? palette.accent : palette.borderStrong, 1.5));
    p.setBrush(c->visible ? palette.accent : Qt::transparent);
    p.drawRoundedRect(QRectF(parts.checkbox).adjusted(1, 1, -1, -1), 3, 3);
    if (c->visible)
        paintGlyph(p, Glyph::check, QRectF(parts.checkbox).adjusted(3, 3, -3, -3), palette.onAccent);

    // Default name, then an arrow and the display name in the accent colour, then the tag.
    QRect text = parts.label;
    const QFontMetrics fm(p.font());
    // Draws one piece of text and moves the left edge past it plus 6 pixels, so the pieces follow
    // one another. From x 35, a text 60 wide puts the next piece at 101. max() keeps the width
    // from going negative once a long name has used up the room.
    auto draw = [&](const QString &s, const QColor &color) {
        const QString shown = fm.elidedText(s, Qt::ElideRight, std::max(0, text.width()));
        p.setPen(color);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
        text.setLeft(text.left() + fm.horizontalAdvance(shown) + 6);
    };
    draw(index.data(Qt::DisplayRole).toString(), c->visible ? palette.textPrimary : palette.textTertiary);
    if (c->customLabel && !c->customLabel->isEmpty()) {
        draw(QStringLiteral("→"), palette.textTertiary);
        draw(*c->customLabel, palette.accent);
    }
    // The tag is dropped, not shortened: after this first test for room it is drawn only if the
    // whole chip ends inside the label area.
    if (c->isCustom && text.width() > 20) {
        QFont small = p.font();
        small.setPixelSize(10);
        p.setFont(small);
        const QFontMetrics sm(small);
        const QString tag = QStringLiteral("自定义字段");
        const QRect chip(text.left(), row.center().y() - 9, sm.horizontalAdvance(tag) + 10, 18);
        if (chip.right() <= parts.label.right()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(palette.info, 0.14));
            p.drawRoundedRect(chip, 4, 4);
            p.setPen(palette.info);
            p.drawText(chip, Qt::AlignCenter, tag);
        }
    }

    // A button that does not react is faded to 35 percent. tapAt() asks the same model roles, so
    // look and behaviour agree.
    auto dim = [&](bool on) { return on ? palette.textSecondary : withAlpha(palette.textSecondary, 0.35); };
    paintGlyph(p, Glyph::edit, QRectF(parts.edit).adjusted(5, 5, -5, -5),
               dim(index.data(ColumnSettingsModel::EditEnabledRole).toBool()));
    if (c->isCustom) {
        const bool on = index.data(ColumnSettingsModel::DeleteEnabledRole).toBool();
        paintGlyph(p, Glyph::trash, QRectF(parts.remove).adjusted(5, 5, -5, -5),
                   on ? palette.danger : withAlpha(palette.danger, 0.35));
    }
    paintHandle(p, parts.handle, palette.textTertiary);
    p.restore();
}

QSize ColumnSettingsDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No width of its own: a row spans the viewport, so the buttons sit where the taps land.
    return {1, rowHeight};
}

// ---------------------------------------------------------------- list

ColumnSettingsList::ColumnSettingsList(ColumnSettingsModel *model, Actions actions, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("columnSettingsList"));
    // The list owns the model from here on, and m_model is used without a null check, so model
    // must not be null.
    model->setParent(this);
    setModel(model);
    setItemDelegate(new ColumnSettingsDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // A drag carries the selected row, so reordering would not work with the selection switched
    // off.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    // setDragDropMode(InternalMove) turns dragging on, so this has to come after it.
    // mousePressEvent() enables it again for the handle alone.
    setDragEnabled(false);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    fitHeight();
}

void ColumnSettingsList::fitHeight()
{
    // One row high even with no columns, and never above maxListHeight, beyond which the list
    // scrolls.
    setFixedHeight(std::min(maxListHeight, std::max(1, m_model->rowCount()) * ColumnSettingsDelegate::rowHeight));
}

// Finds the control under pos and runs its action. The result is true only for a control that
// reacts; the handle, the label and a faded button give false.
bool ColumnSettingsList::tapAt(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    const ClientColumn *c = m_model->column(index.row());
    if (!c)
        return false;
    // Copied, because the actions can change the list that c points into.
    const QString id = c->id;
    const ColumnSettingsRowParts parts = columnSettingsRowParts(visualRect(index), c->isCustom);
    // The target reaches 4 pixels beyond the box on each side, so it is 26 by 26 instead of 18 by
    // 18.
    if (parts.checkbox.adjusted(-4, -4, 4, 4).contains(pos)) {
        if (m_actions.setVisible)
            m_actions.setVisible(id, !c->visible);
        return true;
    }
    if (parts.edit.contains(pos) && index.data(ColumnSettingsModel::EditEnabledRole).toBool()) {
        if (m_actions.edit)
            m_actions.edit(id);
        return true;
    }
    if (!parts.remove.isEmpty() && parts.remove.contains(pos)
        && index.data(ColumnSettingsModel::DeleteEnabledRole).toBool()) {
        if (m_actions.remove)
            m_actions.remove(id);
        return true;
    }
    return false;
}

void ColumnSettingsList::mousePressEvent(QMouseEvent *event)
{
    // Only the handle starts a drag; a press anywhere else is a tap.
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const ClientColumn *c = m_model->column(index.row());
    const bool onHandle = c && columnSettingsRowParts(visualRect(index), c->isCustom).handle.contains(pos);
    setDragEnabled(onHandle);
    // Kept so that mouseReleaseEvent() can tell a tap from a movement. The base call below selects
    // the row, which a following drag needs.
    m_pressPos = pos;
    QListView::mousePressEvent(event);
}

void ColumnSettingsList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The base class goes first, so it has finished with the press before an action changes the
    // rows.
    QListView::mouseReleaseEvent(event);
    // The horizontal and vertical distances are added: a move of 2 and 1 makes 3 and is still a
    // tap, 2 and 2 makes 4 and is not.
    if (event->button() == Qt::LeftButton && (pos - m_pressPos).manhattanLength() < 4)
        tapAt(pos);
    setDragEnabled(false);
}

bool ColumnSettingsList::viewportEvent(QEvent *event)
{
    // Tips follow the button areas, so they also show for faded buttons. Elsewhere an old tip is
    // hidden at once, and returning true keeps the base class from looking up a tip of its own.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const ClientColumn *c = m_model->column(index.row());
        QString tip;
        if (c) {
            const ColumnSettingsRowParts parts = columnSettingsRowParts(visualRect(index), c->isCustom);
            if (parts.edit.contains(help->pos()))
                tip = QStringLiteral("编辑字段");
            else if (parts.remove.contains(help->pos()))
                tip = QStringLiteral("删除字段");
            else if (parts.handle.contains(help->pos()))
                tip = QStringLiteral("拖动排序");
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

// ---------------------------------------------------------------- dialog

ColumnSettings::ColumnSettings(ClientListPage &page, ApiClient &api, QWidget *parent)
    : QWidget(parent)
    , m_page(&page)
    , m_api(api)
{
    setObjectName(QStringLiteral("columnSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // This line and the error line are made once and stay in the layout; rebuild() only shows or
    // hides them.
    m_loadingLine = new QWidget(this);
    m_loadingLine->setObjectName(QStringLiteral("customFieldsLoading"));
    {
        auto *row = new QHBoxLayout(m_loadingLine);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new BusyRing(14, m_loadingLine));
        row->addWidget(captionLabel(QStringLiteral("正在加载自定义字段…"), m_loadingLine), 1);
    }
    column->addWidget(m_loadingLine);

    m_errorLine = new QWidget(this);
    m_errorLine->setObjectName(QStringLiteral("customFieldsFailed"));
    {
        auto *row = new QHBoxLayout(m_errorLine);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new StyledLabel(QStringLiteral("自定义字段加载失败"),
                                       [](const AppPalette &p) {
                                           TextStyle s = AppTextStyles::caption(p);
                                           s.color = p.danger;
                                           return s;
                                       },
                                       m_errorLine),
                       1);
        QPointer<ColumnSettings> self(this);
        m_retry = new CorvanaButton(QStringLiteral("重试"), [self] {
            if (!self || !self->m_page)
                return;
            // The task is not awaited: QCoro lets the coroutine run on after its handle is
            // dropped. rebuild() shows the present state right away, and later changes of loading
            // arrive through customFieldsLoadingChanged.
            auto retrying = self->m_page->retryCustomFieldColumns();
            Q_UNUSED(retrying);
            self->rebuild();
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_errorLine);
        m_retry->setObjectName(QStringLiteral("retryCustomFields"));
        row->addWidget(m_retry);
    }
    column->addWidget(m_errorLine);

    auto *model = new ColumnSettingsModel(
        &page.columns(), [this](int from, int to) { reorder(from, to); },
        [this](const ClientColumn &c) -> std::pair<bool, bool> {
            // The pair is edit, then delete. Built-in columns can be renamed but not deleted.
            // Custom ones are locked while the fields load, and one whose deletion is under way
            // gives true and false, so its trash button is faded.
            if (!c.isCustom)
                return {true, false};
            const bool allowed = customChangesAllowed();
            return {allowed, allowed && !m_deleting.contains(c.id)};
        });
    m_model = model;
    ColumnSettingsList::Actions actions;
    actions.setVisible = [this](const QString &id, bool on) { setVisible(id, on); };
    actions.edit = [this](const QString &id) { editColumn(id); };
    actions.remove = [this](const QString &id) {
        auto deleting = deleteCustomField(id);
        Q_UNUSED(deleting);
    };
    m_list = new ColumnSettingsList(model, std::move(actions), this);
    column->addWidget(m_list);

    // In local mode the button does not exist and m_add stays null, which rebuild() checks. It
    // starts without a handler and gets one from rebuild() when adding is possible.
    if (!isLocalDataMode()) {
        m_add = new CorvanaButton(QStringLiteral("添加自定义字段"), {}, CorvanaButtonVariant::secondary,
                                  CorvanaButtonSize::small, this);
        m_add->setObjectName(QStringLiteral("addCustomField"));
        m_add->setIcon(glyphIcon(Glyph::add));
        column->addWidget(m_add, 0, Qt::AlignLeft);
    }

    QPointer<ColumnSettings> self(this);
    // This button and the two after it are not put in the layout here; open() hands them to the
    // dialog frame as its actions.
    m_showAll = new CorvanaButton(QStringLiteral("全部显示"), [self] {
        if (self) {
            auto showing = self->showAll();
            Q_UNUSED(showing);
        }
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    m_showAll->setObjectName(QStringLiteral("showAll"));
    m_reset = new CorvanaButton(QStringLiteral("重置名称"), [self] {
        if (self) {
            auto resetting = self->resetNames();
            Q_UNUSED(resetting);
        }
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    m_reset->setObjectName(QStringLiteral("resetNames"));
    m_done = new CorvanaButton(QStringLiteral("确定"), [this] { close(); }, CorvanaButtonVariant::primary,
                               CorvanaButtonSize::medium, this);
    m_done->setObjectName(QStringLiteral("done"));

    // Loading can start or end while the dialog is open, and the status lines, the add button and
    // the locked rows all depend on it.
    connect(&page, &ClientListPage::customFieldsLoadingChanged, this, [this] { rebuild(); });
    // Sets the first state. m_route is still null at this point, which rebuild() allows for.
    rebuild();
}

ColumnSettings *ColumnSettings::open(ClientListPage &page)
{
    auto *settings = new ColumnSettings(page, ApiClient::instance());
    auto *hint = captionLabel(QStringLiteral("拖拽调整顺序"), nullptr);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("列设置");
    frame.titleGlyph = Glyph::table;
    frame.titleTrailing = {hint};
    frame.content = settings;
    frame.actions = {settings->m_showAll, settings->m_reset, settings->m_done};
    frame.width = dialogWidth;
    DialogRoute *route = presentDialogFrame(&page, std::move(frame));
    route->setObjectName(QStringLiteral("columnSettingsRoute"));
    // No close control; a tap outside or Escape closes, as "确定" does.
    QPointer<ColumnSettings> guard(settings);
    route->setOnDismiss([guard] {
        if (guard)
            guard->close();
    });
    // Known only once the frame has been presented; until then close() does nothing.
    settings->m_route = route;
    return settings;
}

void ColumnSettings::close()
{
    // The done button and a dismissal both end here, so a finished route is not finished a second
    // time.
    if (m_route && !m_route->isFinished())
        m_route->finish(0);
}

bool ColumnSettings::customChangesAllowed() const
{
    return m_page && !m_page->customFieldsLoading();
}

bool ColumnSettings::canAdd() const
{
    // The name check cannot see fields that did not load.
    return m_page && !isLocalDataMode() && !m_page->customFieldsLoading() && !m_page->customColumnsFailed();
}

void ColumnSettings::rebuild()
{
    if (!m_page)
        return;
    const bool loading = m_page->customFieldsLoading();
    m_loadingLine->setVisible(loading);
    // Tied to loading being over, so the loading and the failure line are not asked to show
    // together.
    m_errorLine->setVisible(!loading && !isLocalDataMode() && m_page->customColumnsFailed());
    if (m_add) {
        // With an empty handler a press has nothing to run. addCustomField() checks canAdd() again
        // when it is pressed.
        if (canAdd())
            m_add->setOnPressed([this] { addCustomField(); });
        else
            m_add->setOnPressed({});
    }
    m_model->reload();
    m_list->fitHeight();
    // The frame fits its body once: lines that come or go ask it again.
    if (auto *frame = m_route ? qobject_cast<DialogFrame *>(m_route->content()) : nullptr; frame && frame->layout())
        frame->layout()->invalidate();
}

void ColumnSettings::afterChange()
{
    if (!m_page)
        return;
    // Expects the change to be in page->columns() already. The model reset comes first, so the
    // view is back in step with the list before the page reacts; saving comes last.
    rebuild();
    m_page->columnsChanged();
    saveClientListColumns(m_page->columns());
}

void ColumnSettings::reorder(int from, int to)
{
    if (!m_page)
        return;
    ClientColumns &columns = m_page->columns();
    const int count = int(columns.size());
    // to is a gap between rows and may equal count, meaning after the last row, while from has to
    // be a real row.
    if (from < 0 || from >= count || to < 0 || to > count)
        return;
    // Taking the row out moves each later gap up by one. With A B C D, from 0 and to 3, to becomes
    // 2 and the result is B C A D. A drop into either gap beside the row, such as from 1 to 1 or
    // 2, ends with from equal to to and saves nothing.
    if (from < to)
        --to;
    if (from == to)
        return;
    ClientColumn moved = std::move(columns[std::size_t(from)]);
    columns.erase(columns.begin() + from);
    columns.insert(columns.begin() + to, std::move(moved));
    afterChange();
}

void ColumnSettings::setVisible(const QString &columnId, bool visible)
{
    if (!m_page)
        return;
    for (ClientColumn &c : m_page->columns()) {
        if (c.id == columnId)
            c.visible = visible;
    }
    // A hidden column's filter would keep filtering with no mark in sight.
    if (!visible)
        m_page->clearColumnFilterIfSet(columnId);
    afterChange();
}

QCoro::Task<> ColumnSettings::showAll()
{
    QPointer<ColumnSettings> self(this);
    if (!m_page)
        co_return;
    const ClientColumns &columns = m_page->columns();
    // With nothing hidden there is nothing to confirm or save, and no question is asked.
    if (std::all_of(columns.cbegin(), columns.cend(), [](const ClientColumn &c) { return c.visible; }))
        co_return;
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("确定");
    options.cancelText = QStringLiteral("取消");
    auto asking = showConfirmDialog(m_page, QStringLiteral("确定要显示所有列吗？这将恢复所有隐藏的列。"),
                                    QStringLiteral("确认操作"), options);
    const bool confirmed = co_await asking;
    // Settings or page may have been deleted while the question was open. self is tested before
    // m_page, because m_page is a member of the object that may be gone.
    if (!confirmed || !self || !m_page)
        co_return;
    // Read from the page again, as the list may have changed during the wait.
    for (ClientColumn &c : m_page->columns())
        c.visible = true;
    afterChange();
}

QCoro::Task<> ColumnSettings::resetNames()
{
    QPointer<ColumnSettings> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("重置");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(
        m_page, QStringLiteral("确定要重置所有字段名称吗？这将恢复所有字段的默认名称，并丢失您自定义的名称。"),
        QStringLiteral("确认重置"), options);
    const bool confirmed = co_await asking;
    // The same order of checks as in showAll(): self guards the access to m_page.
    if (!confirmed || !self || !m_page)
        co_return;
    // Covers custom fields as well as built-in columns; without a customLabel the default label is
    // what remains.
    for (ClientColumn &c : m_page->columns())
        c.customLabel.reset();
    afterChange();
}

CustomFieldDialogHost ColumnSettings::dialogHost()
{
    // Two guards, because the callbacks have different needs: saving, notifying and clearing a
    // filter go on as long as the page exists, even after the settings have closed, while the
    // refresh needs the settings. m_page is dereferenced below without a check, so callers must
    // have tested it.
    QPointer<ColumnSettings> self(this);
    QPointer<ClientListPage> page = m_page;
    return CustomFieldDialogHost{
        m_page->columns(),
        m_page->mutableCustomFieldDefs(),
        m_api,
        m_page.data(),
        [page] {
            if (page)
                saveClientListColumns(page->columns());
        },
        [page] {
            if (page)
                page->columnsChanged();
        },
        [self] {
            if (self)
                self->rebuild();
        },
        [page](const QString &id) {
            if (page)
                page->clearColumnFilterIfSet(id);
        },
    };
}

void ColumnSettings::addCustomField()
{
    // This also covers the check of m_page that dialogHost() relies on.
    if (!canAdd())
        return;
    AddCustomFieldDialog::open(m_page, dialogHost());
}

void ColumnSettings::editColumn(const QString &columnId)
{
    if (!m_page)
        return;
    const ClientColumn *found = findColumn(m_page->columns(), columnId);
    if (!found)
        return;
    // A copy, because found points into the page's list, which can change.
    const ClientColumn column = *found;
    QPointer<ColumnSettings> self(this);
    // A built-in column has only a display name to change, so it gets the small rename dialog, and
    // saving there runs afterChange(). A custom column also has a definition and gets the full
    // edit dialog, but not while the fields are loading.
    if (!column.isCustom) {
        RenameColumnDialog::open(m_page, *m_page, columnId, [self] {
            if (self)
                self->afterChange();
        });
        return;
    }
    if (!customChangesAllowed())
        return;
    CustomFieldDef definition;
    const QList<CustomFieldDef> &defs = m_page->customFieldDefs();
    const auto it = std::find_if(defs.cbegin(), defs.cend(), [&](const CustomFieldDef &d) { return d.id == columnId; });
    if (it != defs.cend()) {
        definition = *it;
    } else {
        // A column stored earlier (or in the local mode) has no loaded definition.
        definition.id = column.id;
        // Filled from what the column itself stores: its shown label, its type, or text if it has
        // none, and its options.
        definition.fieldName = column.displayLabel();
        definition.fieldType = column.customType.value_or(QStringLiteral("text"));
        definition.fieldOptions = column.customOptions;
        definition.displayOrder = 0;
        definition.isActive = true;
    }
    EditCustomFieldDialog::open(m_page, dialogHost(), column, std::move(definition));
}

// columnId is taken by value, because the coroutine keeps its own copy across the waits, while a
// reference could outlive the caller's string. The id stays in m_deleting until the outcome is
// known, and each change to that set is followed by rebuild(), which redraws the trash button.
QCoro::Task<> ColumnSettings::deleteCustomField(QString columnId)
{
    QPointer<ColumnSettings> self(this);
    QPointer<ClientListPage> page = m_page;
    // One deletion per field at a time; different fields may be under way together.
    if (!page || m_deleting.contains(columnId) || !customChangesAllowed())
        co_return;
    const ClientColumn *column = findColumn(page->columns(), columnId);
    if (!column || !column->isCustom)
        co_return;
    const QString label = column->defaultLabel;
    // Held from the first tap: a second tap opens no second confirmation.
    m_deleting.insert(columnId);
    rebuild();
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("确定");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(page,
                                    QStringLiteral("确定要删除自定义字段「") + label
                                        + QStringLiteral("」吗？删除后该字段将从所有客户中移除。"),
                                    QStringLiteral("确认删除"), options);
    const bool confirmed = co_await asking;
    if (!confirmed) {
        // Cancelling makes the trash button usable again. If the settings are gone, m_deleting
        // went with them.
        if (self) {
            m_deleting.remove(columnId);
            rebuild();
        }
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto deleting = CustomFieldService::deleteField(m_api, columnId);
        co_await deleting;
    } catch (...) {
        // Stored and judged after the block, because a 404 still leads on to the removal below
        // while other failures stop.
        failure = std::current_exception();
    }
    if (failure && !isNotFound(failure)) {
        const QString text = customFieldErrorText(failure);
        // An HttpError also gets its text into the log message itself. Logging comes before the
        // guards are checked, so the failure is recorded even if the dialog has closed during the
        // request.
        if (isHttpFailure(failure))
            Logger::error(QStringLiteral("删除自定义字段失败: ") + text, kSettingsTag, describeException(failure));
        else
            Logger::error(QStringLiteral("删除自定义字段失败"), kSettingsTag, describeException(failure));
        if (!self || !page)
            co_return;
        // The column stays in the list and its trash button works again for another try.
        m_deleting.remove(columnId);
        rebuild();
        showErrorToast(page, QStringLiteral("删除自定义字段失败：") + text);
        co_return;
    }
    // Without the page there is no column list left to update.
    if (!page)
        co_return;
    // By id: a drag or another delete may have moved the row meanwhile.
    page->clearColumnFilterIfSet(columnId);
    std::erase_if(page->columns(), [&columnId](const ClientColumn &c) { return c.id == columnId; });
    // The definition goes together with its column. The steps of afterChange() are written out
    // here because the settings may have closed during the request, and the page has to be updated
    // and saved all the same.
    page->mutableCustomFieldDefs().removeIf([&columnId](const CustomFieldDef &d) { return d.id == columnId; });
    saveClientListColumns(page->columns());
    page->columnsChanged();
    if (!self)
        co_return;
    // What remains concerns the dialog alone: release the id, redraw the shorter list and report
    // success.
    m_deleting.remove(columnId);
    rebuild();
    showSuccessToast(page, QStringLiteral("删除成功"));
}

// ---------------------------------------------------------------- rename

RenameColumnDialog::RenameColumnDialog(ClientListPage &page, QString columnId, std::function<void()> saved,
                                       QWidget *parent)
    : QWidget(parent)
    , m_page(&page)
    , m_columnId(std::move(columnId))
    , m_saved(std::move(saved))
{
    setObjectName(QStringLiteral("renameColumnDialog"));
    // If the id is not in the list, the id itself is shown as the old name and the field starts
    // empty; save() then finds no column to change.
    const ClientColumn *column = findColumn(page.columns(), m_columnId);
    const QString defaultLabel = column ? column->defaultLabel : m_columnId;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(captionLabel(QStringLiteral("原名称：") + defaultLabel, this));
    FormTextField::Options options;
    options.label = QStringLiteral("新名称");
    options.hint = QStringLiteral("输入自定义显示名称");
    options.text = column ? column->displayLabel() : QString();
    options.autofocus = true;
    options.onChanged = [this](const QString &text) { onEdited(text); };
    options.onSubmitted = [this](const QString &) {
        // The submit handler stays in place when the save button loses its own, so a clash has to
        // be tested here too.
        if (!m_taken)
            save();
    };
    m_name = new FormTextField(std::move(options), this);
    m_name->setObjectName(QStringLiteral("newName"));
    layout->addWidget(m_name);
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { close(); }, CorvanaButtonVariant::secondary,
                                 CorvanaButtonSize::medium, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new CorvanaButton(QStringLiteral("保存"), [this] { save(); }, CorvanaButtonVariant::primary,
                               CorvanaButtonSize::medium, this);
    m_save->setObjectName(QStringLiteral("saveButton"));
}

RenameColumnDialog *RenameColumnDialog::open(QWidget *context, ClientListPage &page, QString columnId,
                                             std::function<void()> saved)
{
    auto *dialog = new RenameColumnDialog(page, std::move(columnId), std::move(saved), nullptr);
    // The frame's close callback and the route's dismiss callback can run after the dialog is
    // gone, so both go through this guard.
    QPointer<RenameColumnDialog> guard(dialog);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("重命名列");
    frame.content = dialog;
    frame.actions = {dialog->m_cancel, dialog->m_save};
    // The frame's narrowest width.
    frame.width = dialogWidth;
    frame.onClose = [guard] {
        if (guard)
            guard->close();
    };
    DialogRoute *route = presentDialogFrame(context, std::move(frame));
    route->setObjectName(QStringLiteral("renameColumnRoute"));
    route->setOnDismiss([guard] {
        if (guard)
            guard->close();
    });
    dialog->m_route = route;
    return dialog;
}

void RenameColumnDialog::onEdited(const QString &text)
{
    if (!m_page)
        return;
    const bool wasTaken = m_taken;
    // Compared with the current columns on each edit. The result decides the error text, the
    // frame's new layout and whether the save button has a handler.
    m_taken = isColumnNameTaken(text, m_columnId, m_page->columns());
    m_name->setError(m_taken ? QStringLiteral("该名称已被其他字段使用") : QString());
    // The frame fits its body once: the error line that comes or goes asks it again.
    auto *frame = m_route ? qobject_cast<DialogFrame *>(m_route->content()) : nullptr;
    // Asked only when the state flips, since the error line comes or goes only then; plain typing
    // causes no new layout.
    if (wasTaken != m_taken && frame && frame->layout())
        frame->layout()->invalidate();
    if (m_taken)
        m_save->setOnPressed({});
    else
        m_save->setOnPressed([this] { save(); });
}

void RenameColumnDialog::save()
{
    if (m_taken || !m_page)
        return;
    const QString name = m_name->text().trimmed();
    for (ClientColumn &c : m_page->columns()) {
        if (c.id != m_columnId)
            continue;
        // An empty name or the default one is stored as no custom label, so the column goes on
        // using its default. With the default Phone, entering Phone with spaces around it clears
        // the label, while Mobile sets it.
        if (!name.isEmpty() && name != c.defaultLabel)
            c.customLabel = name;
        else
            c.customLabel.reset();
    }
    // The loop above changes the column in memory only. The callback from editColumn() does the
    // refresh and the saving, and it runs before the dialog closes.
    if (m_saved)
        m_saved();
    close();
}

void RenameColumnDialog::close()
{
    // Cancel, save and dismissal all end here; m_route is null until open() has presented the
    // dialog.
    if (m_route && !m_route->isFinished())
        m_route->finish(0);
}

} // namespace corvana

#include "moc_column_settings.cpp"
