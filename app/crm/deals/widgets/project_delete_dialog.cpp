/*
 * Asks for confirmation before a deal is deleted. confirmDeleteProject builds the body, a question
 * with the deal's name above a tinted warning, and hands it to confirmActionDialog, whose answer
 * it returns. Nothing is deleted here: the caller acts on the result. The texts come from static
 * functions, so they can be read without building a dialog.
 */
#include "app/crm/deals/widgets/project_delete_dialog.h"

#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The warning box under the question. It paints its own rounded background, and the icon and text
// are child widgets drawn on top of it.
class WarningNote : public QWidget
{
public:
    explicit WarningNote(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        // Aligned to the top so that the icon stays beside the first line when the note wraps.
        row->addWidget(new GlyphMark(Glyph::warning, 20, [](const AppPalette &p) { return p.warning; }, this), 0,
                       Qt::AlignTop);
        auto *text = new StyledLabel(ProjectDeleteConfirmDialog::noteText(),
                                     [](const AppPalette &p) { return textStyle(11, 600, p.warning); }, this);
        text->setWordWrap(true);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // The fill is the warning colour at a tenth of its opacity, read from the palette at each
        // paint, so the text in the full colour stays legible on it.
        p.fillPath(shape, withAlpha(AppPalette::of(this).warning, 0.1));
    }
};

} // namespace

ProjectDeleteConfirmDialog::ProjectDeleteConfirmDialog(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(DialogFrame::bodyText(questionFor(name), this));
    column->addWidget(new WarningNote(this));
}

QString ProjectDeleteConfirmDialog::questionFor(const QString &name)
{
    return QStringLiteral("确定要删除商机「") + name + QStringLiteral("」吗？");
}

QString ProjectDeleteConfirmDialog::noteText()
{
    // The stage name is taken from salesStageLabel, so the note names the lost stage just as the
    // stage list does.
    return QStringLiteral("注意：仅当商机没有任何跟进记录、也没有关联合同时才能删除。如果有，请将商机标记为")
           + salesStageLabel(QStringLiteral("lost")) + QStringLiteral("，或先把跟进记录和合同迁移到其他商机。");
}

// The name is taken by value: the coroutine keeps its own copy while the dialog is open, whatever
// happens to the caller's string.
QCoro::Task<bool> confirmDeleteProject(QWidget *context, QString name)
{
    auto asking = confirmActionDialog(context, QStringLiteral("确认删除商机"), new ProjectDeleteConfirmDialog(name),
                                      QStringLiteral("确认删除"));
    co_return co_await asking;
}

} // namespace corvana

#include "moc_project_delete_dialog.cpp"
