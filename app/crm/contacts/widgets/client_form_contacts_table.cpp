/*
 * Lays out a bordered four-column table of contacts: a header, the existing contacts as plain
 * text, then the new rows with edit and delete buttons, and an add button below. The grid is built
 * once, in the constructor, and no handler touches it afterwards. Handlers instead wrap their
 * change to the shared row list in a closure and hand it to the refresh callback, which applies it
 * and rebuilds the form. Adding and editing wait for a dialog first, so they recheck their state
 * when it returns.
 */
#include "app/crm/contacts/widgets/client_form_contacts_table.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// muted and size are captured by value because the style function outlives this call.
StyledLabel *cell(const QString &text, QWidget *parent, bool muted = false, int size = 13)
{
    return new StyledLabel(text, [muted, size](const AppPalette &p) {
        return textStyle(size, QFont::Normal, muted ? p.textTertiary : p.textPrimary);
    }, parent);
}

} // namespace

ClientFormContactsTable::ClientFormContactsTable(std::vector<ContactBrief> existing, QList<ContactRowMap> *rows,
                                                 OpenRowDialog openRowDialog, Refresh refresh, QWidget *parent)
    : QWidget(parent)
    , m_existing(std::move(existing))
    , m_rows(rows)
    , m_openRowDialog(std::move(openRowDialog))
    , m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("clientFormContactsTable"));
    auto *column = new QVBoxLayout(this);
    // The one-pixel margins keep the content off the border drawn in paintEvent().
    column->setContentsMargins(1, 1, 1, 8);
    column->setSpacing(8);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 8, 12, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    int line = 0;
    // Puts the first three texts in columns 0 to 2 and `last` in column 3. texts[3] is not drawn
    // from here; it is only recorded for lines(), so callers pass a matching widget themselves.
    auto addLine = [&](const QStringList &texts, QWidget *last, bool header) {
        for (int c = 0; c < 3; ++c)
            grid->addWidget(cell(texts[c], this, header || (c == 1 && texts[c] == QStringLiteral("—")), header ? 12 : 13),
                            line, c);
        grid->addWidget(last, line, 3, Qt::AlignRight);
        m_lines.append(texts);
        ++line;
    };
    addLine({QStringLiteral("姓名"), QStringLiteral("职位"), QStringLiteral("手机"), QStringLiteral("操作")},
            cell(QStringLiteral("操作"), this, true, 12), true);
    // The position is always a dash for these contacts, and a missing phone shows as an empty
    // cell.
    for (const auto &brief : m_existing)
        addLine({brief.name, QStringLiteral("—"), brief.phone.value_or(QString()), QStringLiteral("已有联系人")},
                cell(QStringLiteral("已有联系人"), this, true, 11), false);
    QPointer<ClientFormContactsTable> self(this);
    for (int i = 0; i < int(m_rows->size()); ++i) {
        const ContactRowMap &row = m_rows->at(i);
        auto *actions = new QWidget(this);
        auto *buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(0, 0, 0, 0);
        auto *edit = new IconButton(Glyph::edit, 16, &AppPalette::accent, actions);
        edit->setToolTip(QStringLiteral("编辑联系人"));
        edit->setAccessibleName(QStringLiteral("编辑联系人"));
        edit->setOnTap([self, i] {
            if (self) {
                // Dropping the task does not stop the coroutine; it runs on by itself while the
                // dialog is open.
                auto task = self->editRow(i);
                Q_UNUSED(task);
            }
        });
        auto *remove = new IconButton(Glyph::trash, 16, &AppPalette::danger, actions);
        remove->setToolTip(QStringLiteral("删除联系人"));
        remove->setAccessibleName(QStringLiteral("删除联系人"));
        remove->setOnTap([self, i] {
            if (self)
                self->deleteRow(i);
        });
        buttons->addWidget(edit);
        buttons->addWidget(remove);
        addLine({row.value(QStringLiteral("name")), row.value(QStringLiteral("position")), row.value(QStringLiteral("phone")),
                 QString()},
                actions, false);
    }
    column->addLayout(grid);
    m_add = new TextButton(QStringLiteral("添加联系人"), [self] {
        if (self) {
            auto task = self->addRow();
            Q_UNUSED(task);
        }
    }, this);
    m_add->setIcon(glyphIcon(Glyph::personAdd));
    m_add->setLabelSize(12);
    auto *addRowLine = new QHBoxLayout;
    addRowLine->setContentsMargins(8, 0, 8, 0);
    addRowLine->addWidget(m_add);
    addRowLine->addStretch();
    column->addLayout(addRowLine);
}

QList<QStringList> ClientFormContactsTable::lines() const
{
    return m_lines;
}

// The table may be destroyed while the dialog is open or during the rebuild, so the row pointer
// and the callback are copied into the coroutine's frame and members are not used after the wait.
QCoro::Task<> ClientFormContactsTable::addRow()
{
    QPointer<ClientFormContactsTable> self(this);
    QList<ContactRowMap> *rows = m_rows;
    Refresh refresh = m_refresh;
    auto asking = m_openRowDialog(std::nullopt);
    auto row = co_await asking;
    // An empty result means the dialog gave no row. If the table is gone, the row list may be gone
    // too, so it is not touched.
    if (!row || !self)
        co_return;
    refresh([rows, value = *row] { rows->append(value); });
}

QCoro::Task<> ClientFormContactsTable::editRow(int index)
{
    QPointer<ClientFormContactsTable> self(this);
    QList<ContactRowMap> *rows = m_rows;
    Refresh refresh = m_refresh;
    if (index < 0 || index >= rows->size())
        co_return;
    auto asking = m_openRowDialog(rows->at(index));
    auto row = co_await asking;
    // The list may have shrunk during the wait: index 2 of 3 rows is out of range once one is
    // removed. `self` is tested before rows->size() so that a dead list is not read.
    if (!row || !self || index >= rows->size())
        co_return;
    refresh([rows, index, value = *row] { (*rows)[index] = value; });
}

void ClientFormContactsTable::deleteRow(int index)
{
    QList<ContactRowMap> *rows = m_rows;
    if (index < 0 || index >= rows->size())
        return;
    // The closure captures the list and index but not `this`, so it does not depend on the table.
    m_refresh([rows, index] { rows->removeAt(index); });
}

void ClientFormContactsTable::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the line on whole
    // pixels inside the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace corvana

#include "moc_client_form_contacts_table.cpp"
