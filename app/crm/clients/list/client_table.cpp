/*
 * Draws one page of clients as a table and turns mouse input into calls on the owner's callbacks.
 * ClientTable::setInput hands a full snapshot to the model, which builds the cells, then sets
 * section widths and the pager state. Delegate and header paint from that snapshot, and the mouse
 * handlers read it to decide what a click means. Clicks change neither selection, sort nor page
 * here: they report through the callbacks, and the table shows the result on the next setInput.
 * Only a column width is written to the model directly, so that a drag is visible at once.
 */
#include "app/crm/clients/list/client_table.h"

#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

// The row height serves both the vertical header's fixed section size and the delegate's size
// hint, so the two have to stay equal.
constexpr int kRowHeight = 48;
constexpr int kHeaderHeight = 36;
// Limits in pixels for a width reached by dragging in the header. Widths that arrive through
// setInput or setColumnWidth are applied as given.
constexpr double kMinWidth = 60;
constexpr double kMaxWidth = 400;

void paintCheckBox(QPainter &p, const QRect &cell, bool ticked, const AppPalette &palette)
{
    const QRectF box(cell.center().x() - 8, cell.center().y() - 8, 16, 16);
    p.setPen(QPen(ticked ? palette.accent : palette.borderStrong, 1.5));
    p.setBrush(ticked ? palette.accent : Qt::transparent);
    p.drawRoundedRect(box, 3, 3);
    if (ticked)
        paintGlyph(p, Glyph::check, box.adjusted(2, 2, -2, -2), palette.onAccent);
}

// Draws text on one line with an ellipsis, or on two when lines is above 1. Larger values still
// give two lines. The font and pen stay changed on the painter, so callers rely on their own save
// and restore.
void drawElided(QPainter &p, const QRect &rect, const QString &text, const QColor &color, int lines = 1,
                bool bold = false)
{
    QFont font = p.font();
    // Set on each call, also to false, so that a bold text drawn earlier with the same painter
    // does not carry over.
    font.setBold(bold);
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics fm(font);
    if (lines <= 1) {
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, rect.width()));
        return;
    }
    // Two lines: the second takes what is left, cut with an ellipsis.
    QString rest = text;
    // A line break would not be laid out by the width measuring below, so it becomes a space.
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    int fit = 0;
    // Takes as many characters as fit the width. The cut may fall inside a word, which suits text
    // without spaces between words. If not even the first character fits, fit stays 0 and the
    // whole text goes to the second line.
    while (fit < rest.size() && fm.horizontalAdvance(rest.left(fit + 1)) <= rect.width())
        ++fit;
    const QString first = rest.left(fit);
    const QString second = fm.elidedText(rest.mid(fit), Qt::ElideRight, rect.width());
    const int h = fm.height();
    // Centres the block on the row. With a font height of 16 and a centre at 24, a single line
    // starts at 16, while two lines start at 8 and 24.
    const int top = rect.center().y() - (second.isEmpty() ? h / 2 : h);
    p.drawText(QRect(rect.left(), top, rect.width(), h), Qt::AlignLeft | Qt::AlignVCenter, first);
    if (!second.isEmpty())
        p.drawText(QRect(rect.left(), top + h, rect.width(), h), Qt::AlignLeft | Qt::AlignVCenter, second);
}

void paintChip(QPainter &p, QRectF rect, const QString &text, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.12));
    p.drawRoundedRect(rect, 4, 4);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
}

// Drawn with offsets from the edges of r. The delegate passes a 16 pixel square, where the tip
// lies at (2, 14) and the blunt end runs from (11, 2) to (14, 5).
void paintPencil(QPainter &p, const QRectF &r, const QColor &color)
{
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(r.left() + 2, r.bottom() - 2);
    path.lineTo(r.left() + 2, r.bottom() - 5);
    path.lineTo(r.right() - 5, r.top() + 2);
    path.lineTo(r.right() - 2, r.top() + 5);
    path.lineTo(r.left() + 5, r.bottom() - 2);
    path.closeSubpath();
    p.drawPath(path);
}

// In the delegate's 16 pixel square the lid line is at y 4, its grip at y 2, and the body is 8 by
// 8 from (4, 6).
void paintBin(QPainter &p, const QRectF &r, const QColor &color)
{
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(r.left() + 2, r.top() + 4), QPointF(r.right() - 2, r.top() + 4));
    p.drawLine(QPointF(r.center().x() - 2, r.top() + 2), QPointF(r.center().x() + 2, r.top() + 2));
    p.drawRoundedRect(QRectF(r.left() + 4, r.top() + 6, r.width() - 8, r.height() - 8), 1.5, 1.5);
}

// Paints one data column's cell by its kind. Colour, text and chips were settled when the model
// built the cell, so nothing is looked up in the client here.
void paintCell(QPainter &p, const QRect &rect, const ClientCell &cell, const AppPalette &palette)
{
    const QColor color = cell.color(palette);
    const QRect inner = rect.adjusted(8, 0, -8, 0);
    switch (cell.kind) {
    case ClientCell::Kind::placeholder:
    case ClientCell::Kind::text:
        drawElided(p, inner, cell.text, color, cell.maxLines);
        return;
    case ClientCell::Kind::name: {
        const QRectF square(inner.left(), inner.center().y() - 13, 26, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(palette.accent, 0.15));
        p.drawRoundedRect(square, 6, 6);
        p.setPen(palette.accent);
        // The square shows the first character of the name, or a question mark when the name is
        // empty. The name itself starts 34 pixels in: 26 for the square and 8 for the gap.
        p.drawText(square, Qt::AlignCenter, cell.text.isEmpty() ? QStringLiteral("?") : cell.text.left(1));
        drawElided(p, inner.adjusted(34, 0, 0, 0), cell.text, color, 1, true);
        return;
    }
    case ClientCell::Kind::badge: {
        const QFontMetrics fm(p.font());
        if (cell.round) {
            const QRectF circle(inner.left(), inner.center().y() - 11, 22, 22);
            p.setPen(QPen(color, 1.2));
            // The role is compared as a member pointer, not by its colour value, so the stronger
            // tint follows the role in whichever palette is active.
            p.setBrush(withAlpha(color, cell.role == &AppPalette::textTertiary ? 0.15 : 0.12));
            p.drawEllipse(circle);
            p.setPen(color);
            p.drawText(circle, Qt::AlignCenter, cell.text);
        } else {
            // The badge is 16 wider than its text, but the text may use all but 8 of that width. A
            // 40 pixel text gets a 56 pixel badge with 48 to draw in, so it is cut only when the
            // cell itself is too narrow.
            const int w = std::min(inner.width(), fm.horizontalAdvance(cell.text) + 16);
            paintChip(p, QRectF(inner.left(), inner.center().y() - 11, w, 22),
                      fm.elidedText(cell.text, Qt::ElideRight, w - 8), color);
        }
        return;
    }
    case ClientCell::Kind::chips: {
        const QFontMetrics fm(p.font());
        double x = inner.left();
        double y = inner.center().y() - 10;
        for (const QString &chip : cell.chips) {
            const int w = fm.horizontalAdvance(chip) + 12;
            // The second condition keeps a chip that starts a line where it is, even if it is too
            // wide; otherwise an overlong first chip would leave an empty line above it. With 100
            // pixels of room, chips of 60 and 50 wrap: the second would start at 64 and end at
            // 114.
            if (x + w > inner.right() && x > inner.left()) { // wrap onto a second line
                x = inner.left();
                y += 22;
            }
            paintChip(p, QRectF(x, y, std::min<double>(w, inner.width()), 20), chip, color);
            x += w + 4;
        }
        return;
    }
    case ClientCell::Kind::counted: {
        const QRectF dot(inner.left(), inner.center().y() - 3, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.7));
        p.drawEllipse(dot);
        drawElided(p, inner.adjusted(12, 0, 0, 0), cell.text, color);
        return;
    }
    }
}

} // namespace

// Looks at this page's clients only; the selected set may also hold ids from other pages. It
// decides the header's tick and whether a click there selects or clears.
bool ClientTableInput::allSelected() const
{
    // std::all_of is true for an empty range, so without this check an empty page would show a
    // ticked header box.
    if (clients.empty())
        return false;
    return std::all_of(clients.begin(), clients.end(), [&](const Client &c) { return selected.contains(c.id); });
}

// ---------------------------------------------------------------- model

ClientTableModel::ClientTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Replaces the snapshot and rebuilds every cell from it, so pointers handed out through CellRole
// or columnAt are invalid afterwards.
void ClientTableModel::setInput(const ClientTableInput &input)
{
    // A reset is needed when the number of rows or columns changes, because the view keeps its own
    // section layout. With equal counts the content is announced as changed instead, which spares
    // the view a full reset.
    const bool shape = input.columns.size() != m_input.columns.size() || input.clients.size() != m_input.clients.size();
    if (shape)
        beginResetModel();
    // Has to happen between begin and end of the reset, since rowCount and columnCount answer from
    // this copy.
    m_input = input;
    m_cells.clear();
    m_cells.reserve(m_input.clients.size());
    for (const Client &client : m_input.clients) {
        std::vector<ClientCell> row;
        row.reserve(m_input.columns.size());
        for (const ClientColumn &column : m_input.columns)
            row.push_back(clientCell(client, column));
        m_cells.push_back(std::move(row));
    }
    if (shape) {
        endResetModel();
    } else {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
}

// Stores the width without a signal; the header resizes its section itself. The next setInput
// overwrites it with the caller's value, so the owner has to keep its own widths in step through
// widthChanged.
void ClientTableModel::setColumnWidth(int section, double width)
{
    const int i = section - 2;
    if (i >= 0 && i < int(m_input.columns.size()))
        m_input.columns[std::size_t(i)].width = width;
}

// Maps a section to its column. Sections 0 and 1 are the tick box and the row number, and the last
// one holds the actions. These give null, which the header uses as its test for a data column.
const ClientColumn *ClientTableModel::columnAt(int section) const
{
    const int i = section - 2;
    if (i < 0 || i >= int(m_input.columns.size()))
        return nullptr;
    return &m_input.columns[std::size_t(i)];
}

int ClientTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_input.clients.size());
}

int ClientTableModel::columnCount(const QModelIndex &parent) const
{
    // The three extra sections are tick box, number and actions. Four columns give seven sections:
    // data in 2 to 5, actions in 6.
    return parent.isValid() ? 0 : int(m_input.columns.size()) + 3;
}

QVariant ClientTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Client &client = m_input.clients[std::size_t(index.row())];
    const int column = index.column();
    // Answered before the column checks, so that every cell of a row, including tick box and
    // actions, gets the selected background.
    if (role == SelectedRole)
        return m_input.selected.contains(client.id);
    if (column == 1 && role == Qt::DisplayRole)
        return QString::number((m_input.page - 1) * clientPageSize + index.row() + 1);
    if (column < 2 || isActionsColumn(column))
        return {};
    const ClientCell &cell = m_cells[std::size_t(index.row())][std::size_t(column - 2)];
    switch (role) {
    case Qt::DisplayRole:
        return cell.kind == ClientCell::Kind::chips ? cell.chips.join(QLatin1Char(',')) : cell.text;
    case Qt::ToolTipRole:
        return cell.tooltip.isEmpty() ? QVariant() : QVariant(cell.tooltip);
    case CellRole:
        // Hands the delegate a pointer into m_cells and so avoids copying a cell for each paint.
        // It holds only until the next setInput and must not be kept.
        return QVariant::fromValue(static_cast<const void *>(&cell));
    default:
        return {};
    }
}

QVariant ClientTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 1)
        return QStringLiteral("#");
    if (isActionsColumn(section))
        return QStringLiteral("操作");
    if (const ClientColumn *c = columnAt(section))
        return c->displayLabel();
    return {};
}

// ---------------------------------------------------------------- delegate

QRect ClientCellDelegate::editRect(const QRect &cell)
{
    // Shared by the painting and the view's hit test, so a button is always clicked where it is
    // drawn. Edit covers 12 to 36 pixels from the cell's left, delete 44 to 68.
    return QRect(cell.left() + 12, cell.center().y() - 12, 24, 24);
}

QRect ClientCellDelegate::deleteRect(const QRect &cell)
{
    return QRect(cell.left() + 44, cell.center().y() - 12, 24, 24);
}

QSize ClientCellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {120, kRowHeight};
}

void ClientCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast needs the delegate to sit directly on a ClientTableModel; a proxy model in between
    // would make it invalid.
    const auto *model = static_cast<const ClientTableModel *>(index.model());
    const AppPalette &palette = AppPalette::of(option.widget);
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // Read from the model, because the view runs with NoSelection and its style state never marks
    // a row as selected. Selected wins over hover.
    const bool selected = index.data(ClientTableModel::SelectedRole).toBool();
    if (selected)
        p.fillRect(rect, withAlpha(palette.accent, 0.15));
    else if (option.state & QStyle::State_MouseOver)
        p.fillRect(rect, palette.surfaceHover);
    p.setPen(withAlpha(palette.border, 0.3));
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.setFont(option.font);

    if (index.column() == 0) {
        paintCheckBox(p, rect, selected, palette);
    } else if (index.column() == 1) {
        drawElided(p, rect.adjusted(8, 0, -4, 0), index.data().toString(), palette.textTertiary);
    } else if (model->isActionsColumn(index.column())) {
        const ClientTableInput &in = model->input();
        // A missing right only dims the icon here; the view checks the same flags again before it
        // reports a click.
        paintPencil(p, editRect(rect).adjusted(4, 4, -4, -4), withAlpha(palette.accent, in.canEdit ? 1.0 : 0.35));
        paintBin(p, deleteRect(rect).adjusted(4, 4, -4, -4), withAlpha(palette.danger, in.canDelete ? 1.0 : 0.35));
    } else if (const auto *cell = static_cast<const ClientCell *>(index.data(ClientTableModel::CellRole).value<const void *>())) {
        paintCell(p, rect, *cell, palette);
    }
    p.restore();
}

// ---------------------------------------------------------------- header

ClientTableHeader::ClientTableHeader(ClientTableModel *model, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_model(model)
{
    // Fixed turns off Qt's own resizing by mouse, so the handlers below are the only way to drag a
    // width.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedHeight(kHeaderHeight);
    setMouseTracking(true);
}

void ClientTableHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ClientTableInput &in = m_model->input();
    const ClientColumn *column = m_model->columnAt(logicalIndex);
    QColor fill = palette.surface;
    bool marked = false;
    bool open = false;
    if (column) {
        const ColumnFilter *filter = in.filters.find(column->id);
        open = in.openFilterColumn == column->id;
        const bool sortedHere = in.sortColumn == column->id && in.sortOrder != SortOrder::none;
        // Marked colours the label and arrow for a filter or a sort. The background follows the
        // open popup first, then the column's filter entry, so a sort known only from sortColumn
        // colours the label alone.
        marked = (filter && filter->isActiveOrSorted()) || sortedHere;
        if (open)
            fill = withAlpha(palette.accent, 0.15);
        else if (filter && filter->isActiveOrSorted())
            fill = withAlpha(palette.accent, 0.10);
    }
    p.fillRect(rect, fill);
    p.setPen(palette.border);
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());

    if (logicalIndex == 0) {
        paintCheckBox(p, rect, in.allSelected(), palette);
    } else if (!column) {
        drawElided(p, rect.adjusted(8, 0, -4, 0), m_model->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString(),
                   palette.textSecondary);
    } else {
        const QColor labelColor = marked ? palette.accent : palette.textPrimary;
        // Keeps the label clear of the filter button and the resize handle at the right edge. The
        // same two widths decide in mouseReleaseEvent what was clicked.
        QRect label = rect.adjusted(8, 0, -(handleWidth + filterButtonWidth), 0);
        QString text = column->displayLabel();
        if (in.sortColumn == column->id && in.sortOrder != SortOrder::none)
            text += in.sortOrder == SortOrder::asc ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
        drawElided(p, label, text, labelColor, 1, true);
        const QRectF button(rect.right() - handleWidth - filterButtonWidth + 3, rect.center().y() - 7, 14, 14);
        paintGlyph(p, open ? Glyph::arrowUp : Glyph::arrowDown, button,
                   marked || open ? palette.accent : palette.textTertiary);
        p.setPen(QPen(palette.borderStrong, 1.2));
        const int hx = rect.right() - handleWidth / 2;
        p.drawLine(QPoint(hx, rect.center().y() - 6), QPoint(hx, rect.center().y() + 6));
    }
    p.restore();
}

// Only starts a resize; sort, filter and select-all wait for the release. The base class is not
// called, so QHeaderView's own press handling does not run.
void ClientTableHeader::mousePressEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    const int section = logicalIndexAt(x);
    if (section < 0 || !m_callbacks) {
        event->ignore();
        return;
    }
    const int right = sectionViewportPosition(section) + sectionSize(section);
    if (m_model->columnAt(section) && x >= right - handleWidth) {
        m_resizing = section;
        m_lastX = x;
        event->accept();
        return;
    }
    event->accept();
}

void ClientTableHeader::mouseMoveEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    if (m_resizing < 0) {
        const int section = logicalIndexAt(x);
        const bool onHandle = section >= 0 && m_model->columnAt(section)
            && x >= sectionViewportPosition(section) + sectionSize(section) - handleWidth;
        setCursor(onHandle ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    const ClientColumn *column = m_model->columnAt(m_resizing);
    // Adds the movement since the last event to the stored width, which keeps its fraction, while
    // the section on screen is rounded.
    const double next = column->width + (x - m_lastX);
    // Moves on even when the step is dropped below. At width 62 a step of -5 is dropped, and a
    // following step of +5 gives 67.
    m_lastX = x;
    // An update that would leave the range is dropped, not clamped.
    if (next < kMinWidth || next > kMaxWidth)
        return;
    // Copied because column points into the model's snapshot, which the callback may cause to be
    // replaced.
    const QString id = column->id;
    applyWidth(m_resizing, next);
    if (m_callbacks && m_callbacks->widthChanged)
        m_callbacks->widthChanged(id, next);
}

// Changes model and section together, so that the next drag step starts from the width on screen.
// Used by the drag and by ClientTable::setColumnWidth; it reports nothing to the callbacks.
void ClientTableHeader::applyWidth(int section, double width)
{
    if (!m_model->columnAt(section))
        return;
    m_model->setColumnWidth(section, width);
    resizeSection(section, int(std::lround(width)));
}

void ClientTableHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends a drag. widthChanged ran for each step, while saveColumns runs once here, and the
    // return keeps the release from also counting as a sort or filter click.
    if (m_resizing >= 0) {
        m_resizing = -1;
        if (m_callbacks && m_callbacks->saveColumns)
            m_callbacks->saveColumns();
        return;
    }
    const int x = int(event->position().x());
    const int section = logicalIndexAt(x);
    if (section < 0 || !m_callbacks)
        return;
    if (section == 0) {
        if (m_callbacks->selectAll)
            m_callbacks->selectAll(!m_model->input().allSelected());
        return;
    }
    const ClientColumn *column = m_model->columnAt(section);
    if (!column)
        return;
    const int right = sectionViewportPosition(section) + sectionSize(section);
    const QString id = column->id;
    const bool onButton = x >= right - handleWidth - filterButtonWidth;
    // A click on the label sorts. The filter button, and the whole label of a column that cannot
    // be sorted, lead to the filter instead.
    if (!onButton && isSortableColumn(id, column->isCustom, m_model->input().localDataMode)) {
        if (m_callbacks->sortTap)
            m_callbacks->sortTap(id);
    } else if (m_callbacks->filterTap) {
        m_callbacks->filterTap(id);
    }
}

// ---------------------------------------------------------------- view

ClientTableView::ClientTableView(ClientTableModel *model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_header(new ClientTableHeader(model, this))
{
    setHorizontalHeader(m_header);
    setModel(model);
    setItemDelegate(new ClientCellDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setWordWrap(false);
    viewport()->setAttribute(Qt::WA_Hover);
    // Drag anywhere on the rows scrolls both ways; the press goes through at
    // once so taps still open, tick and act, and the header (resize) is not grabbed.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    // This is a copy of the scroller's settings, so the changes take effect only with
    // setScrollerProperties at the end.
    QScrollerProperties props = QScroller::scroller(viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    QScroller::scroller(viewport())->setScrollerProperties(props);
}

void ClientTableView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QScroller *scroller = QScroller::scroller(viewport());
    // A release while the content is being dragged or still gliding belongs to the scroll and must
    // not open or tick the row under the pointer.
    if (event->button() != Qt::LeftButton || !m_callbacks
        || (scroller->state() == QScroller::Dragging || scroller->state() == QScroller::Scrolling))
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const Client &client = m_model->input().clients[std::size_t(index.row())];
    if (index.column() == 0) {
        if (m_callbacks->select)
            m_callbacks->select(client.id, !m_model->input().selected.contains(client.id));
    } else if (m_model->isActionsColumn(index.column())) {
        const QRect cell = visualRect(index);
        const QPoint at = event->position().toPoint();
        // In the actions column only the two buttons react. A click beside them, or on one without
        // the right, does nothing and does not open the client.
        if (ClientCellDelegate::editRect(cell).contains(at) && m_model->input().canEdit && m_callbacks->edit)
            m_callbacks->edit(client);
        else if (ClientCellDelegate::deleteRect(cell).contains(at) && m_model->input().canDelete && m_callbacks->remove)
            m_callbacks->remove(client);
    } else if (m_callbacks->open) {
        m_callbacks->open(client);
    }
}

// ---------------------------------------------------------------- pager

PageJumpField::PageJumpField(QWidget *parent)
    : QLineEdit(parent)
{
    setFixedSize(60, 28);
    setAlignment(Qt::AlignCenter);
    setPlaceholderText(QStringLiteral("页"));
    setAccessibleName(QStringLiteral("跳转页码"));
    connect(this, &QLineEdit::returnPressed, this, &PageJumpField::submit);
}

// Empty text, non-numbers and values too large for an int all fail toInt and end in the same
// message as a page out of range. The field is cleared either way.
void PageJumpField::submit()
{
    bool ok = false;
    const int page = text().trimmed().toInt(&ok);
    clear();
    if (ok && page >= 1 && page <= m_pages) {
        if (m_onJump)
            m_onJump(page);
        return;
    }
    showErrorToastFor(this,
                      QStringLiteral("请输入 1-") + QString::number(m_pages) + QStringLiteral(" 之间的页码"),
                      {.title = QStringLiteral("无法跳转")});
}

ClientTablePager::ClientTablePager(QWidget *parent)
    : QWidget(parent)
    , m_previous(new IconButton(Glyph::chevronLeft, 16, &AppPalette::textSecondary, this))
    , m_next(new IconButton(Glyph::chevronRight, 16, &AppPalette::textSecondary, this))
    , m_pageLabel(new QLabel(this))
    , m_totalLabel(new QLabel(this))
    , m_jump(new PageJumpField(this))
{
    m_previous->setToolTip(QStringLiteral("上一页"));
    m_next->setToolTip(QStringLiteral("下一页"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(m_previous);
    row->addWidget(m_pageLabel);
    row->addWidget(m_totalLabel);
    row->addWidget(m_next);
    row->addWidget(new QLabel(QStringLiteral("跳转"), this));
    row->addWidget(m_jump);
    row->addStretch();
    m_previous->setOnTap([this] {
        if (m_page > 1 && m_onPage)
            m_onPage(m_page - 1);
    });
    m_next->setOnTap([this] {
        if (m_onPage)
            m_onPage(m_page + 1);
    });
}

int ClientTablePager::pageCount(qint64 total)
{
    // Rounds up. With 50 a page, 100 clients give 149 / 50 = 2 pages and 101 give 150 / 50 = 3;
    // none give 0, which hides the pager.
    return int((total + clientPageSize - 1) / clientPageSize);
}

// Has to run after each load: the buttons count from the page stored here, and the jump field
// checks against this page count.
void ClientTablePager::setState(qint64 total, int page, std::function<void(int)> onPage)
{
    const int pages = pageCount(total);
    m_page = page;
    m_onPage = std::move(onPage);
    setVisible(pages > 1);
    m_pageLabel->setText(QStringLiteral("第 ") + QString::number(page) + QStringLiteral(" / ") + QString::number(pages)
                         + QStringLiteral(" 页"));
    m_totalLabel->setText(QStringLiteral("（共 ") + QString::number(total) + QStringLiteral(" 条）"));
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < pages);
    m_jump->setPageCount(pages);
    m_jump->setOnJump([this](int p) {
        if (m_onPage)
            m_onPage(p);
    });
}

void ClientTablePager::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(AppPalette::of(this).border);
    p.drawLine(rect().topLeft(), rect().topRight());
}

// ---------------------------------------------------------------- table

ClientTable::ClientTable(ClientTableCallbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
    , m_model(new ClientTableModel(this))
    , m_view(new ClientTableView(m_model, this))
    , m_pager(new ClientTablePager(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_view, 1);
    column->addWidget(m_pager);
    // View and header hold a pointer to this table's callbacks, so both use the same set. The
    // pager instead receives pageChange anew with each setInput.
    m_view->setCallbacks(&m_callbacks);
    m_view->clientHeader()->setCallbacks(&m_callbacks);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int offset) {
        if (m_callbacks.horizontalScroll)
            m_callbacks.horizontalScroll(offset);
    });
}

void ClientTable::setInput(const ClientTableInput &input)
{
    m_model->setInput(input);
    // After the model, because the widths are read from its new columns, and a model reset may
    // have rebuilt the header's sections.
    applyWidths();
    m_pager->setState(input.total, input.page, m_callbacks.pageChange);
    // Ticks, sort arrows and the rights behind the action icons are painted straight from the
    // snapshot, so both areas are repainted in full even if no width changed.
    m_view->horizontalHeader()->viewport()->update();
    m_view->viewport()->update();
}

void ClientTable::applyWidths()
{
    QHeaderView *header = m_view->horizontalHeader();
    const int count = m_model->columnCount();
    header->resizeSection(0, selectionColumnWidth);
    header->resizeSection(1, numberColumnWidth);
    // Stops before the actions section, so columnAt is never null here. With four columns, i runs
    // from 2 to 5.
    for (int i = 2; i < count - 1; ++i)
        header->resizeSection(i, int(std::lround(m_model->columnAt(i)->width)));
    header->resizeSection(count - 1, actionsColumnWidth);
}

// Sets the width of the column with this id, without calling widthChanged or saveColumns. Returns
// false when the table does not show such a column.
bool ClientTable::setColumnWidth(const QString &columnId, double width)
{
    const ClientColumns &columns = m_model->input().columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].id == columnId) {
            m_view->clientHeader()->applyWidth(int(i) + 2, width);
            return true;
        }
    }
    return false;
}

} // namespace corvana

#include "moc_client_table.cpp"
