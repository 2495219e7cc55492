/*
 * The wizard's first step: choosing a file, switching AI analysis on or off and downloading a
 * template. The constructor builds the whole tree of widgets once, and render then only updates
 * those widgets from the wizard's state. User actions go the other way, through callbacks that
 * call the wizard, and the callbacks do not touch the view's own widgets. A tap on the drop zone
 * passes through checkImportFile before the wizard hears of the file.
 */
#include "app/crm/clients/import/import_step_parts.h"

#include "app/crm/clients/import/import_wizard.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

using namespace import_steps;

// ---------------------------------------------------------------- step 1: upload

namespace {

// A click target that paints its own icon and texts. They are not child labels, so the accessible
// name has to be kept in step with the painted title by hand.
class DropZone : public Clickable
{
public:
    DropZone(std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("importDropZone"));
        setAccessibleName(QStringLiteral("点击选择文件"));
        // The painted rows below sit at fixed offsets within these 160 px: icon from 28 to 76,
        // title from 84 to 108, hint from 112 to 132. A change of height or font size means moving
        // them too.
        setFixedHeight(160);
    }
    // Sets the accessible name as well as the flag, since a repaint alone would leave screen
    // readers with the old text.
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        setAccessibleName(chosen ? QStringLiteral("文件已选择") : QStringLiteral("点击选择文件"));
        update();
    }
    [[nodiscard]] bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A chosen file outranks hovering: the border stays in the success colour under the
        // pointer, and the accent shows just while nothing is chosen.
        const QColor border = m_chosen ? p.success : (isHovered() ? p.accent : p.border);
        fillRoundRect(painter, rect(), 12, m_chosen ? withAlpha(p.success, 0.08) : p.surface, border, m_chosen ? 2 : 1);
        const QRectF icon(width() / 2.0 - 24, 28, 48, 48);
        paintTintedIcon(painter, glyphIcon(m_chosen ? Glyph::checkCircle : Glyph::inbox), icon,
                        m_chosen ? p.success : p.textTertiary);
        const TextStyle title = textStyle(16, 600, m_chosen ? p.success : p.textPrimary);
        painter.setFont(title.font);
        painter.setPen(title.color);
        painter.drawText(QRect(0, 84, width(), 24), Qt::AlignCenter,
                         m_chosen ? QStringLiteral("文件已选择") : QStringLiteral("点击选择文件"));
        const TextStyle hint = textStyle(12, 400, p.textSecondary);
        painter.setFont(hint.font);
        painter.setPen(hint.color);
        // The limit in the hint comes from the same constant checkImportFile compares against, so
        // the text and the check cannot drift apart.
        painter.drawText(QRect(0, 112, width(), 20), Qt::AlignCenter,
                         QStringLiteral("支持 .xlsx .xls .csv 格式，最大 ") + QString::number(kImportMaxMegabytes)
                             + QStringLiteral("MB"));
    }

private:
    bool m_chosen = false;
};

class UploadStepView : public ImportStepView
{
public:
    // The wizard becomes the Qt parent and so owns the view. The raw pointers kept as members
    // refer to child widgets, which live as long as the view does.
    explicit UploadStepView(ImportWizard *wizard)
        : ImportStepView(wizard)
        , m_wizard(wizard)
    {
        setObjectName(QStringLiteral("importUploadStep"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        QScrollArea *scroll = verticalScrollArea(this);
        auto *body = new QWidget(scroll);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(14);
        // The callbacks hold this guarded pointer, which turns null when the wizard is destroyed,
        // and not `this`.
        QPointer<ImportWizard> w(wizard);
        m_zone = new DropZone(
            [w] {
                if (!w)
                    return;
                // The wizard is tested again inside the inner callback, because it can be closed
                // while the picker is open and the first test is out of date by then.
                checkImportFile(w, [w](const QString &file, std::optional<QString> name) {
                    if (w)
                        w->onFileSelected(file, name);
                });
            },
            body);
        column->addWidget(m_zone);

        // No tint role, so the card is just a border. It is built with empty texts, and render
        // fills them and decides whether it shows.
        m_fileCard = new ImportBox(nullptr, 0, &AppPalette::border, 1, body);
        m_fileCard->setObjectName(QStringLiteral("importFileCard"));
        auto *fileLine = new QWidget(m_fileCard);
        auto *fileRow = rowOf(fileLine);
        fileRow->addWidget(importMark(Glyph::document, 20, &AppPalette::accent, fileLine));
        m_fileName = importText(QString(), 14, 500, &AppPalette::textPrimary, fileLine);
        m_fileName->setObjectName(QStringLiteral("importFileName"));
        // Held to one line so a long file name cannot make the card taller; the stretch given to
        // it below leaves the size its own width at the right edge.
        m_fileName->setMaxLines(1);
        fileRow->addWidget(m_fileName, 1);
        m_fileSize = importText(QString(), 12, 400, &AppPalette::textSecondary, fileLine);
        m_fileSize->setObjectName(QStringLiteral("importFileSize"));
        fileRow->addWidget(m_fileSize);
        m_fileCard->column()->addWidget(fileLine);
        column->addWidget(m_fileCard);

        m_aiCard = new ImportBox(nullptr, 0, &AppPalette::border, 1, body);
        m_aiCard->setObjectName(QStringLiteral("importAiCard"));
        auto *aiLine = new QWidget(m_aiCard);
        auto *aiRow = rowOf(aiLine, 12);
        m_aiIcon = importMark(Glyph::sparkle, 22, &AppPalette::textSecondary, aiLine);
        aiRow->addWidget(m_aiIcon, 0, Qt::AlignTop);
        auto *texts = new QWidget(aiLine);
        auto *textColumn = new QVBoxLayout(texts);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(4);
        textColumn->addWidget(importText(QStringLiteral("AI 分析列含义并匹配字段"), 14, 600, &AppPalette::textPrimary, texts));
        textColumn->addWidget(importText(QStringLiteral("支持 CRM 导出格式（纷享销客、销售易、Salesforce 等）"), 12, 400,
                                         &AppPalette::textSecondary, texts, true));
        textColumn->addWidget(importText(QStringLiteral("未开启时仍会自动匹配常见中文列名（规则匹配，不消耗积分）"), 12, 400,
                                         &AppPalette::textSecondary, texts, true));
        aiRow->addWidget(texts, 1);
        // Starts off as a placeholder; render sets the real value from the state. A flip by the
        // user is reported to the wizard, and the card's border and icon follow at the next
        // render.
        m_switch = new ToggleSwitch(false, [w](bool on) {
            if (w)
                w->setAiAnalysisEnabled(on);
        }, aiLine);
        m_switch->setObjectName(QStringLiteral("importAiSwitch"));
        // The switch has no text of its own, so it repeats the card's title for screen readers.
        m_switch->setAccessibleName(QStringLiteral("AI 分析列含义并匹配字段"));
        aiRow->addWidget(m_switch, 0, Qt::AlignVCenter);
        m_aiCard->column()->addWidget(aiLine);
        column->addWidget(m_aiCard);

        auto *divider = new QWidget(body);
        auto *dividerRow = rowOf(divider, 12);
        // Equal stretch on the lines either side keeps the caption in the middle at any width.
        dividerRow->addWidget(new DividerLine(Qt::Horizontal, divider), 1);
        dividerRow->addWidget(importText(QStringLiteral("或使用模板"), 12, 400, &AppPalette::textTertiary, divider));
        dividerRow->addWidget(new DividerLine(Qt::Horizontal, divider), 1);
        column->addWidget(divider);

        auto *download = new CorvanaButton(
            QStringLiteral("下载导入模板"),
            [w] {
                if (w) {
                    // The view makes no use of the returned value; it is named and marked unused
                    // to keep the compiler quiet.
                    auto downloading = w->downloadTemplate();
                    Q_UNUSED(downloading);
                }
            },
            CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, body);
        download->setObjectName(QStringLiteral("importTemplateButton"));
        download->setIcon(glyphIcon(Glyph::arrowDown));
        column->addWidget(download, 0, Qt::AlignHCenter);
        auto *note = importText(QStringLiteral("提示：使用模板可避免格式错误，提高导入成功率"), 12, 400, &AppPalette::textTertiary, body);
        note->setAlignment(Qt::AlignHCenter);
        column->addWidget(note);
        // Takes up the spare height, so in a tall window the content stays at the top and is not
        // spread out.
        column->addStretch(1);
        // Done after the layout is in place, as QScrollArea requires; a layout added to `body`
        // later could leave it without a proper size. The scroll area also takes ownership of
        // `body`.
        scroll->setWidget(body);
        outer->addWidget(scroll);
    }

    // Sets every changing part from `s` on each call and keeps no earlier state, so it can run
    // after any change and any number of times.
    void render(const ImportWizardState &s) override
    {
        const bool chosen = s.selectedFile.has_value();
        m_zone->setChosen(chosen);
        m_fileCard->setVisible(chosen);
        // The file is dereferenced inside this branch alone. Without one, the hidden card keeps
        // its old texts, which are overwritten before it shows again.
        if (chosen) {
            m_fileName->setPlainText(s.selectedFileName.value_or(QStringLiteral("未知文件")));
            // Read from disk at each render, so the text follows a file that changes after it was
            // chosen; 1536 bytes show as "1.5 KB". A file that has gone counts as 0 bytes.
            m_fileSize->setPlainText(importFileSizeText(QFileInfo(*s.selectedFile).size()));
        }
        m_switch->setValue(s.aiAnalysisEnabled);
        // Switched on, the card gets a thicker accent border; the tint stays off either way.
        m_aiCard->setLook(nullptr, 0, s.aiAnalysisEnabled ? &AppPalette::accent : &AppPalette::border,
                          s.aiAnalysisEnabled ? 1.5 : 1);
        // The box keeps role pointers, but the icon is given a plain colour, so the role is looked
        // up here in the palette in force at this render.
        m_aiIcon->setFixedColors(AppPalette::of(this).*(s.aiAnalysisEnabled ? &AppPalette::accent : &AppPalette::textSecondary),
                                 QColor(Qt::transparent));
    }

private:
    ImportWizard *m_wizard;
    DropZone *m_zone;
    ImportBox *m_fileCard;
    StyledLabel *m_fileName;
    StyledLabel *m_fileSize;
    ImportBox *m_aiCard;
    IconButton *m_aiIcon;
    ToggleSwitch *m_switch;
};
} // namespace

// The view comes back without any state applied, so the caller has to render it once before it
// shows the wizard's choices.
ImportStepView *import_steps::createUploadStepView(ImportWizard *wizard)
{
    return new UploadStepView(wizard);
}

} // namespace corvana
