/*
 * Keeps the rows of a model picker: the ids, their ticks and a vision flag, with a search filter
 * on top and the painting of one row. The delegate reads a row only through data() and its roles,
 * so it paints the same whether its index comes from the list or from the filter. Ticks are stored
 * as ids rather than row numbers, which keeps them valid while a search hides or shows rows.
 * setIds() starts over with no ticks; toggle() and clearSelection() change ticks in place and
 * announce just the check state.
 */
#include "app/agent/models/model_id_list.h"

#include "app/agent/models/model_catalog.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace corvana {

ModelIdListModel::ModelIdListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ModelIdListModel::setIds(const QStringList &ids)
{
    beginResetModel();
    m_ids = ids;
    // m_vision runs parallel to m_ids, one flag per row, and data() indexes both with the same
    // row, so the two must be refilled together inside the reset.
    m_vision.clear();
    m_vision.reserve(std::size_t(ids.size()));
    for (const QString &id : ids)
        m_vision.push_back(inferModelCapability(id));
    m_selected.clear();
    endResetModel();
}

bool ModelIdListModel::toggle(const QString &id)
{
    // An id that is not listed gives row -1; its tick still changes, but there is no row to
    // repaint.
    const qsizetype row = m_ids.indexOf(id);
    const bool ticked = !m_selected.contains(id);
    if (ticked)
        m_selected << id;
    else
        m_selected.removeAll(id);
    if (row >= 0) {
        const QModelIndex at = index(int(row));
        Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
    }
    return ticked;
}

void ModelIdListModel::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    // The range is inclusive: three ids give rows 0 to 2, and an empty list has no row to name.
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1), {Qt::CheckStateRole});
}

int ModelIdListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant ModelIdListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    const QString &id = m_ids.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return id;
    case Qt::CheckStateRole:
        return m_selected.contains(id) ? Qt::Checked : Qt::Unchecked;
    case visionRole:
        return bool(m_vision.at(std::size_t(index.row())));
    default:
        return {};
    }
}

ModelIdFilter::ModelIdFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void ModelIdFilter::setSearch(const QString &text)
{
    // A fixed string takes characters such as "." literally, and a blank search becomes empty,
    // which lets every row through.
    setFilterFixedString(text.trimmed());
}

ModelIdDelegate::ModelIdDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSize ModelIdDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void ModelIdDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppPalette &pal = option.widget ? AppPalette::of(option.widget) : AppPalette::light();
    const QRect r = option.rect;
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, pal.surfaceHover);
    const QRectF box(r.left() + 8, r.top() + (r.height() - 16) / 2.0, 16, 16);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    if (ticked) {
        p->fillPath(shape, pal.accent);
        paintGlyph(*p, Glyph::check, box.adjusted(2, 2, -2, -2), pal.onAccent);
    } else {
        p->setPen(QPen(pal.borderStrong, 1.2));
        p->drawPath(shape);
    }
    const bool vision = index.data(ModelIdListModel::visionRole).toBool();
    const int textLeft = r.left() + 32;
    // For a vision row 200 wide starting at 0, right() is 199: the text stops at 169 and the eye
    // starts at 175, which leaves a gap of 6.
    const int textRight = r.right() - (vision ? 30 : 8);
    const TextStyle style = textStyle(13, 400, pal.textPrimary);
    p->setFont(style.font);
    p->setPen(style.color);
    const QRect textBox(textLeft, r.top(), textRight - textLeft, r.height());
    p->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(style.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textBox.width()));
    if (vision)
        paintGlyph(*p, Glyph::eye, QRectF(r.right() - 24, r.top() + (r.height() - 16) / 2.0, 16, 16), pal.info);
    p->restore();
}

} // namespace corvana

#include "moc_model_id_list.cpp"
