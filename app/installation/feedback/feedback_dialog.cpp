/*
 * Builds and runs the feedback dialog, a report form and a list of the user's earlier reports
 * behind two tabs. openFeedbackDialog() creates the widget, hands it and its action buttons to a
 * frame, then gives it the route it closes through. The picture, preview, notice and list each
 * have a slot layout: a state change writes the members first, then calls the matching rebuild,
 * which empties the slot and fills it from them. Loading and submitting are coroutines that check
 * a QPointer after a wait before touching members. A capture closes the dialog and opens a new one
 * from a filled-in request.
 */
#include "app/installation/feedback/feedback_dialog.h"

#include "app/core/logger.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace corvana {

namespace {

const QString kFeedbackTag = QStringLiteral("FeedbackDialog");
// Shared by all dialogs in the process; capture() reads it when its wait begins.
std::chrono::milliseconds g_captureSettle{300};

// takeAt() hands the item over, so it is deleted here, but deleting an item does not delete its
// widget. The widget is hidden at once and deleted later, because a rebuild is often started by a
// tap on a control inside this very slot. Only widgets placed directly in the slot are removed; a
// nested layout would leave its widgets behind.
void clearFeedbackSlot(QVBoxLayout *slot)
{
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

StyledLabel *captionLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::caption(p); }, parent);
    label->setWordWrap(true);
    return label;
}

StyledLabel *fieldTitle(const QString &text)
{
    return new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); });
}

// A cover-fitted 64-pixel thumbnail with a magnifier mark.
class FeedbackThumbnail : public Clickable
{
public:
    FeedbackThumbnail(const QByteArray &bytes, std::function<void()> onTap)
        : Clickable(std::move(onTap))
    {
        // Bytes that are no readable image leave the pixmap null; paintEvent() then draws just the
        // background and the mark.
        m_pixmap.loadFromData(bytes);
        setFixedSize(64, 64);
        setToolTip(QStringLiteral("点击查看大图"));
        setObjectName(QStringLiteral("feedbackThumbnail"));
        setAccessibleName(QStringLiteral("点击查看大图"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 8, 8);
        painter.setClipPath(clip);
        const AppPalette &palette = AppPalette::of(this);
        painter.fillRect(rect(), palette.surfaceRaised);
        if (!m_pixmap.isNull()) {
            // Scaled in device pixels to stay sharp: at ratio 2 the 64-pixel square needs 128, so
            // a 200x100 picture becomes 256x128.
            const QPixmap cover = m_pixmap.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                                  Qt::SmoothTransformation);
            // Back to logical units for placing: the 256x128 picture counts as 128x64, its origin
            // is (-32, 0), and the clip cuts 32 off each side, which keeps the middle.
            const QSizeF shown = QSizeF(cover.size()) / devicePixelRatioF();
            const QPointF origin((width() - shown.width()) / 2, (height() - shown.height()) / 2);
            painter.drawPixmap(QRectF(origin, shown), cover, QRectF(cover.rect()));
        }
        // In the 64-pixel square the mark spans 42 to 60 both ways, 4 short of the edge; the icon
        // inside it is 12 wide.
        const QRectF mark(width() - 22, height() - 22, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(mark);
        paintTintedIcon(painter, glyphIcon(Glyph::search), mark.adjusted(3, 3, -3, -3), Qt::white);
    }

private:
    QPixmap m_pixmap;
};

// Returns a card without a parent; the caller's layout takes it over.
QWidget *feedbackItemCard(const FeedbackItem &item)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new StatusBadge(feedbackTypeLabel(item.type), CorvanaBadgeType::info));
    // Any status but "resolved", an unfamiliar one included, gets the warning colour.
    auto *status = new StatusBadge(feedbackStatusLabel(item.status),
                                   item.status == u"resolved" ? CorvanaBadgeType::success : CorvanaBadgeType::warning);
    status->setObjectName(QStringLiteral("feedbackStatusBadge"));
    top->addWidget(status);
    top->addStretch();
    // Converted to local time first, since the day can differ: 20:00 UTC on the 3rd is already the
    // 4th at UTC+8. A report without a time shows no date.
    if (item.createdAt) {
        const DateTime local = item.createdAt->toLocal();
        top->addWidget(captionLabel(QString::number(local.month()) + QLatin1Char('/') + QString::number(local.day())));
    }
    column->addLayout(top);
    auto *description = new StyledLabel(item.description, [](const AppPalette &p) { return AppTextStyles::body(p); });
    description->setWordWrap(true);
    column->addWidget(description);
    // An empty reply counts as none, so the prefix never stands alone.
    if (item.adminComment && !item.adminComment->isEmpty()) {
        auto *reply = new StyledLabel(QStringLiteral("管理员回复：") + *item.adminComment,
                                      [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.textSecondary); });
        reply->setObjectName(QStringLiteral("adminComment"));
        reply->setWordWrap(true);
        column->addWidget(reply);
    }
    auto *card = new CorvanaCard(body);
    card->setObjectName(QStringLiteral("feedbackItemCard"));
    return card;
}

} // namespace

void FeedbackDialog::setCaptureSettleTime(std::chrono::milliseconds wait)
{
    g_captureSettle = wait;
}

// The tab, type and notice are read from m_request, not from the parameter, which has been moved
// from by then; this relies on m_request being declared before them. A tab other than 1 means the
// form, and an empty type means "bug".
FeedbackDialog::FeedbackDialog(QPointer<QWidget> context, FeedbackRequest request, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_request(std::move(request))
    , m_tab(m_request.tab == 1 ? 1 : 0)
    , m_type(m_request.type.isEmpty() ? QStringLiteral("bug") : m_request.type)
    , m_notice(m_request.notice)
{
    setObjectName(QStringLiteral("feedbackDialog"));
    // The name matters only with a picture, so without bytes both stay empty.
    if (!m_request.screenshotBytes.isEmpty()) {
        m_screenshotBytes = m_request.screenshotBytes;
        m_screenshotName =
            m_request.screenshotName.isEmpty() ? QStringLiteral("screenshot.png") : m_request.screenshotName;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    m_submitTab = new CorvanaButton(QStringLiteral("提交反馈"), [this] { selectTab(0); }, CorvanaButtonVariant::ghost,
                                    CorvanaButtonSize::small);
    m_submitTab->setObjectName(QStringLiteral("submitTab"));
    m_listTab = new CorvanaButton(QStringLiteral("我的反馈"), [this] { selectTab(1); }, CorvanaButtonVariant::ghost,
                                  CorvanaButtonSize::small);
    m_listTab->setObjectName(QStringLiteral("myFeedbackTab"));
    tabs->addWidget(m_submitTab);
    tabs->addWidget(m_listTab);
    tabs->addStretch();
    column->addLayout(tabs);

    m_stack = new QStackedWidget(this);
    m_stack->setFixedHeight(420);
    // The form is added first and the list second, so the stack's indexes equal the tab numbers 0
    // and 1.
    m_formScroll = seeThroughScrollArea(buildForm());
    m_stack->addWidget(m_formScroll);
    m_listArea = new QWidget;
    m_listArea->setObjectName(QStringLiteral("feedbackListArea"));
    m_listSlot = new QVBoxLayout(m_listArea);
    m_listSlot->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_listArea);
    column->addWidget(m_stack);

    // The two buttons below go into the frame, outside this widget, so their handlers hold a
    // guarded pointer instead of relying on being destroyed together with the dialog.
    QPointer<FeedbackDialog> self(this);
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self && self->m_route)
            self->m_route->finish(0);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium);
    m_cancel->setObjectName(QStringLiteral("feedbackCancel"));
    m_submit = new CorvanaButton(QStringLiteral("提交反馈"), [self] {
        if (self) {
            auto submitting = self->submit();
            Q_UNUSED(submitting);
        }
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
    m_submit->setObjectName(QStringLiteral("feedbackSubmit"));
    // These fill slots that buildForm() created, so they cannot run before it.
    rebuildPicture();
    rebuildPreview();
    rebuildNotice();
    // selectTab() returns early when the tab is unchanged. Setting -1 first forces the full pass:
    // a start tab of 1 switches the stack, hides the submit button and starts the list load. The
    // submit button must exist by now.
    const int startTab = m_tab;
    m_tab = -1;
    selectTab(startTab);
}

// Comes after construction, because the route exists only once the frame with this widget has been
// presented. Until then m_route is null, which is why its users test it.
void FeedbackDialog::setRoute(DialogRoute *route)
{
    m_route = route;
}

// applySubmitting() also disables the close button; this check covers close requests that reach
// the dialog by another way through onClose.
void FeedbackDialog::requestClose()
{
    if (m_route && !m_submitting)
        m_route->finish(0);
}

QList<QWidget *> FeedbackDialog::actions() const
{
    return {m_cancel, m_submit};
}

// Runs once, from the constructor, and creates the slots that the rebuild methods fill later. The
// empty layouts hold each part's place in the column, so a rebuilt part returns to the same
// position.
QWidget *FeedbackDialog::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);

    column->addWidget(fieldTitle(QStringLiteral("反馈类型")));
    FormDropdown::Options typeOptions;
    typeOptions.items = {QStringLiteral("bug"), QStringLiteral("suggestion"), QStringLiteral("other")};
    typeOptions.value = m_type;
    typeOptions.labelOf = [](const QVariant &value) { return feedbackTypeLabel(value.toString()); };
    typeOptions.onChanged = [this](const QVariant &value) {
        // An invalid value is ignored and the earlier type stays.
        if (value.isValid())
            m_type = value.toString();
    };
    m_typeSelector = new FormDropdown(std::move(typeOptions));
    m_typeSelector->setObjectName(QStringLiteral("feedbackType"));
    column->addWidget(m_typeSelector);

    column->addWidget(fieldTitle(QStringLiteral("所在页面")));
    FormTextField::Options pageOptions;
    pageOptions.text = m_request.page;
    // For reading only: submit() sends m_request.page, not this field's text.
    pageOptions.enabled = false;
    auto *page = new FormTextField(std::move(pageOptions));
    page->setObjectName(QStringLiteral("feedbackPage"));
    column->addWidget(page);

    column->addWidget(fieldTitle(QStringLiteral("问题描述")));
    FormTextField::Options descriptionOptions;
    descriptionOptions.hint = QStringLiteral("请描述您遇到的问题或建议（至少10字）");
    descriptionOptions.text = m_request.description;
    descriptionOptions.maxLines = 3;
    descriptionOptions.minLines = 3;
    m_description = new FormTextField(std::move(descriptionOptions));
    m_description->setObjectName(QStringLiteral("feedbackDescription"));
    column->addWidget(m_description);

    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->setSpacing(8);
    QPointer<FeedbackDialog> self(this);
    m_captureButton = new CorvanaButton(QStringLiteral("截取应用窗口"), [self] {
        if (self) {
            auto capturing = self->capture();
            Q_UNUSED(capturing);
        }
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_captureButton->setObjectName(QStringLiteral("feedbackCapture"));
    m_uploadButton = new CorvanaButton(QStringLiteral("上传图片"), [self] {
        if (self)
            self->attachImageFile();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_uploadButton->setObjectName(QStringLiteral("feedbackUpload"));
    pictureButtons->addWidget(m_captureButton);
    pictureButtons->addWidget(m_uploadButton);
    pictureButtons->addStretch();
    column->addLayout(pictureButtons);

    m_pictureSlot = new QVBoxLayout;
    m_pictureSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pictureSlot);

    m_diagnosticsTile = new LabeledCheckbox(m_attachDiagnostics, [self](bool on) {
        if (self)
            self->setAttachDiagnostics(on);
    }, QStringLiteral("附带诊断信息"));
    m_diagnosticsTile->setObjectName(QStringLiteral("feedbackDiagnostics"));
    column->addWidget(m_diagnosticsTile);
    column->addWidget(captionLabel(
        QStringLiteral("自动附上环境、最近日志与模型错误详情（已脱敏，不含密钥），帮助开发者快速定位")));

    // A widget rather than a bare layout, so that rebuildPreview() can hide the whole section,
    // spacing included, when diagnostics are off.
    m_previewSection = new QWidget;
    m_previewSlot = new QVBoxLayout(m_previewSection);
    m_previewSlot->setContentsMargins(0, 0, 0, 0);
    m_previewSlot->setSpacing(6);
    column->addWidget(m_previewSection);

    m_collectingRow = new QWidget;
    auto *collecting = new QHBoxLayout(m_collectingRow);
    collecting->setContentsMargins(0, 0, 0, 0);
    collecting->addWidget(new BusyRing(14));
    collecting->addWidget(captionLabel(QStringLiteral("正在收集诊断信息…")));
    collecting->addStretch();
    m_collectingRow->setObjectName(QStringLiteral("feedbackCollecting"));
    // Shown just while submit() gathers the snapshot; the preview has its own ring.
    m_collectingRow->setVisible(false);
    column->addWidget(m_collectingRow);

    m_noticeSlot = new QVBoxLayout;
    m_noticeSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_noticeSlot);
    column->addStretch();
    return form;
}

// Takes 0 for the form or 1 for the list. Draft and picture survive a switch, since the form page
// is only covered, not rebuilt.
void FeedbackDialog::selectTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_stack->setCurrentIndex(tab);
    m_submitTab->setVariant(tab == 0 ? CorvanaButtonVariant::secondary : CorvanaButtonVariant::ghost);
    m_listTab->setVariant(tab == 1 ? CorvanaButtonVariant::secondary : CorvanaButtonVariant::ghost);
    m_submit->setVisible(tab == 0);
    // The list is fetched when nothing is held yet; once reports have been loaded, coming back
    // shows them without a new request. A successful but empty answer leaves m_items empty, so the
    // next visit asks again.
    if (tab == 1 && m_items.isEmpty()) {
        auto loading = loadList();
        Q_UNUSED(loading);
    } else {
        rebuildList();
    }
}

void FeedbackDialog::setNotice(const QString &text)
{
    m_notice = text;
    QWidget *bar = rebuildNotice();
    // The notice sits below the form; at a common window height it is under the fold, and a
    // press of "提交反馈" would seem to do nothing.
    if (!bar)
        return;
    // The form grows by a new bar only once the scroll area has laid it out again: scroll then.
    // A bar that takes the place of one as high changes no range; its place is known after the
    // pending layout.
    QPointer<QScrollArea> scroll(m_formScroll);
    const auto reveal = [scroll, bar] {
        if (scroll)
            scroll->ensureWidgetVisible(bar, 0, 8);
    };
    // Both reveals use the bar as context object, so they lapse when a newer notice has replaced
    // and deleted it. The single-shot flag keeps later range changes, such as an opened preview,
    // from scrolling the form back to the notice.
    connect(m_formScroll->verticalScrollBar(), &QScrollBar::rangeChanged, bar, reveal, Qt::SingleShotConnection);
    QTimer::singleShot(0, bar, reveal);
}

// Returns the new bar for setNotice() to scroll to, or null when the text is empty and the slot
// stays bare.
QWidget *FeedbackDialog::rebuildNotice()
{
    clearFeedbackSlot(m_noticeSlot);
    if (m_notice.isEmpty())
        return nullptr;
    auto *bar = new InlineInfoBar(m_notice, {}, InfoBarSeverity::error);
    bar->setObjectName(QStringLiteral("feedbackNotice"));
    m_noticeSlot->addWidget(bar);
    return bar;
}

// Empty bytes mean no picture, which is how removePicture() uses it. The bytes are not checked to
// be an image.
void FeedbackDialog::setPicture(const QByteArray &bytes, const QString &name)
{
    m_screenshotBytes = bytes;
    m_screenshotName = name;
    rebuildPicture();
}

void FeedbackDialog::removePicture()
{
    setPicture({}, {});
}

void FeedbackDialog::rebuildPicture()
{
    clearFeedbackSlot(m_pictureSlot);
    // The old row is only scheduled for deletion, so the pointer is cleared before the early
    // return; otherwise pictureRow() would hand out a dying widget.
    m_pictureRow = nullptr;
    if (m_screenshotBytes.isEmpty())
        return;
    m_pictureRow = new QWidget;
    m_pictureRow->setObjectName(QStringLiteral("feedbackPicture"));
    auto *row = new QHBoxLayout(m_pictureRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QPointer<FeedbackDialog> self(this);
    // The tap reads m_screenshotBytes when it happens, so the large view shows the picture held
    // then.
    row->addWidget(new FeedbackThumbnail(m_screenshotBytes, [self] {
        if (self)
            showImagePreviewDialog(self, new ImageBytesPreviewDialog(self->m_screenshotBytes));
    }));
    if (!m_screenshotName.isEmpty()) {
        // Created empty so that the name can be measured with the label's own font before it is
        // cut to 300 pixels. Wrapping is off to keep it on one line; the tooltip holds the full
        // name.
        auto *name = captionLabel({});
        name->setWordWrap(false);
        name->setText(name->fontMetrics().elidedText(m_screenshotName, Qt::ElideRight, 300));
        name->setToolTip(m_screenshotName);
        row->addWidget(name);
    }
    auto *remove = new IconButton(Glyph::close, 14, &AppPalette::textSecondary);
    remove->setObjectName(QStringLiteral("feedbackPictureRemove"));
    remove->setAccessibleName(QStringLiteral("移除图片"));
    remove->setOnTap([self] {
        if (self)
            self->removePicture();
    });
    row->addWidget(remove);
    row->addStretch();
    m_pictureSlot->addWidget(m_pictureRow);
}

// Called by the tile and open to other callers, hence the setTicked() that keeps the tile in step.
// Turning diagnostics off hides a loaded preview but keeps it, so turning them on again shows it
// without another load.
void FeedbackDialog::setAttachDiagnostics(bool on)
{
    m_attachDiagnostics = on;
    m_diagnosticsTile->setTicked(on);
    rebuildPreview();
}

void FeedbackDialog::setPreviewExpanded(bool expanded)
{
    m_previewExpanded = expanded;
    rebuildPreview();
    // Loads at most once per dialog: m_previewLoading stops a second start when the section is
    // closed and reopened during a load, and m_previewTried stops one after a load that brought
    // nothing.
    if (expanded && !m_preview && !m_previewLoading && !m_previewTried) {
        auto loading = loadPreview();
        Q_UNUSED(loading);
    }
}

// The checks run from the outside in: diagnostics off hides everything, a closed section shows
// just the toggle, then come the ring, the message after a failed load, and last the text with its
// export row.
void FeedbackDialog::rebuildPreview()
{
    clearFeedbackSlot(m_previewSlot);
    // The label goes with the cleared slot, so previewText() must be null on each path that builds
    // no new one.
    m_previewText = nullptr;
    m_previewSection->setVisible(m_attachDiagnostics);
    if (!m_attachDiagnostics)
        return;
    QPointer<FeedbackDialog> self(this);
    auto *toggle = new TextButton((m_previewExpanded ? QStringLiteral("▾ ") : QStringLiteral("▸ "))
                                      + QStringLiteral("预览将上传的内容"),
                                  [self] {
                                      if (self)
                                          self->setPreviewExpanded(!self->m_previewExpanded);
                                  });
    toggle->setObjectName(QStringLiteral("feedbackPreviewToggle"));
    m_previewSlot->addWidget(toggle, 0, Qt::AlignLeft);
    if (!m_previewExpanded)
        return;
    if (m_previewLoading) {
        m_previewSlot->addWidget(new BusyRing(18), 0, Qt::AlignLeft);
        return;
    }
    // Between opening the section and the start of the load there is neither a preview nor an
    // attempt; then nothing is shown below the toggle.
    if (!m_preview) {
        if (m_previewTried)
            m_previewSlot->addWidget(captionLabel(QStringLiteral("预览暂不可用（提交时仍会尝试附带诊断信息）")));
        return;
    }
    m_previewText = new StyledLabel(m_preview->text, [](const AppPalette &p) {
        TextStyle style = textStyle(12, QFont::Normal, p.textPrimary);
        style.font.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        return style;
    });
    m_previewText->setObjectName(QStringLiteral("feedbackPreviewText"));
    m_previewText->setLineHeight(1.35);
    m_previewText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_previewText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QScrollArea *box = verticalScrollArea();
    box->setWidget(m_previewText);
    // A long snapshot scrolls inside this box instead of stretching the form.
    box->setFixedHeight(200);
    auto *card = new CorvanaCard(box);
    m_previewSlot->addWidget(card);
    auto *foot = new QHBoxLayout;
    // The count is that of the preview. submit() does not send m_preview but builds a new
    // snapshot, as the caption tells the user.
    foot->addWidget(captionLabel(QStringLiteral("共 ") + QString::number(m_preview->lineCount)
                                 + QStringLiteral(" 行；提交时将基于最新日志重新生成")),
                    1);
    // The flag lives in the dialog, not in the button, so the ring survives any rebuild that
    // happens during an export.
    if (m_exporting) {
        foot->addWidget(new BusyRing(14));
    } else {
        auto *exportButton = new CorvanaButton(QStringLiteral("导出诊断文件"), [self]() -> void {
            if (!self || self->m_exporting)
                return;
            self->m_exporting = true;
            self->rebuildPreview();
            // The pointer is passed as a parameter, not captured: parameters are copied into the
            // coroutine's frame, whereas this temporary lambda and its captures are gone once the
            // first wait returns control.
            [](QPointer<FeedbackDialog> dialog) -> QCoro::Task<> {
                co_await exportDiagnosticsFile(dialog);
                if (dialog) {
                    dialog->m_exporting = false;
                    dialog->rebuildPreview();
                }
            }(self);
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        exportButton->setObjectName(QStringLiteral("feedbackExport"));
        foot->addWidget(exportButton);
    }
    auto *footRow = new QWidget;
    footRow->setLayout(foot);
    foot->setContentsMargins(0, 0, 0, 0);
    m_previewSlot->addWidget(footRow);
}

// A snapshot that throws is logged and leaves `built` empty; the preview then reads as tried but
// unavailable.
QCoro::Task<> FeedbackDialog::loadPreview()
{
    QPointer<FeedbackDialog> self(this);
    m_previewLoading = true;
    rebuildPreview();
    std::optional<FeedbackSnapshot> built;
    try {
        built = co_await buildFeedbackSnapshot();
    } catch (const std::exception &error) {
        Logger::error(QStringLiteral("反馈诊断快照预览生成失败"), kFeedbackTag, QString::fromUtf8(error.what()));
    }
    // The dialog may have been closed during the wait; no member may be touched before this check.
    if (!self)
        co_return;
    m_previewLoading = false;
    m_previewTried = true;
    m_preview = built;
    rebuildPreview();
}

// The order of the checks matters. During a retry m_listFailed is still set from the last attempt,
// so loading must be tested first. After a failed first load m_items is empty, so failure must be
// tested before the "no reports" state.
void FeedbackDialog::rebuildList()
{
    clearFeedbackSlot(m_listSlot);
    QPointer<FeedbackDialog> self(this);
    if (m_listLoading) {
        m_listSlot->addWidget(new BusyRing(24), 0, Qt::AlignCenter);
        return;
    }
    if (m_listFailed) {
        auto *error = new ErrorState(QStringLiteral("反馈记录加载失败"), QStringLiteral("请检查网络后重试"), [self] {
            if (self) {
                auto loading = self->loadList();
                Q_UNUSED(loading);
            }
        });
        error->setObjectName(QStringLiteral("feedbackListError"));
        m_listSlot->addWidget(error);
        return;
    }
    if (m_items.isEmpty()) {
        auto *empty = new EmptyState(glyphIcon(Glyph::chat), QStringLiteral("暂无反馈记录"),
                                     QStringLiteral("提交反馈后可在这里查看处理进度"));
        empty->setObjectName(QStringLiteral("feedbackListEmpty"));
        m_listSlot->addWidget(empty);
        return;
    }
    auto *cards = new QWidget;
    auto *column = new QVBoxLayout(cards);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    for (const FeedbackItem &item : m_items)
        column->addWidget(feedbackItemCard(item));
    column->addStretch();
    m_listSlot->addWidget(seeThroughScrollArea(cards));
}

QCoro::Task<> FeedbackDialog::loadList()
{
    QPointer<FeedbackDialog> self(this);
    m_listLoading = true;
    setNotice({});
    rebuildList();
    const std::optional<QList<FeedbackItem>> items = co_await fetchMyFeedback();
    if (!self)
        co_return;
    // No value means failure, while an empty list is a success. After a failure the earlier items
    // are kept, though the error state is what shows.
    m_listFailed = !items;
    if (items)
        m_items = *items;
    // Must be cleared before the rebuild, which would otherwise draw the ring again.
    m_listLoading = false;
    rebuildList();
}

// A cancelled choice, a file that does not open and an empty file all leave the present picture as
// it was. Of several chosen files only the first is used.
void FeedbackDialog::attachImageFile()
{
    FilePickerRequest request;
    request.purpose = QStringLiteral("feedback_image");
    request.title = QStringLiteral("上传图片");
    request.nameFilter = QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)");
    const QStringList picked = pickFilesToOpen(this, request);
    if (picked.isEmpty())
        return;
    QFile file(picked.first());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return;
    setPicture(bytes, QFileInfo(picked.first()).fileName());
}

// The dialog covers the window it should picture, so it closes itself and a new one opens with the
// draft. It may be destroyed during the wait: everything needed later is copied into locals first,
// and no member is used after it.
QCoro::Task<> FeedbackDialog::capture()
{
    // Without a context no dialog could be opened again, so this gives up before closing the
    // present one.
    QPointer<QWidget> context = m_context;
    if (!context)
        co_return;
    // Starts from the original request so that the page and error context carry over; the draft
    // text, type and tab are then brought up to date.
    FeedbackRequest again = m_request;
    again.description = m_description->text();
    again.type = m_type;
    again.tab = m_tab;
    if (m_route)
        m_route->finish(0);
    // Gives the closed dialog time to leave the window before the picture is taken.
    co_await QCoro::sleepFor(g_captureSettle);
    std::optional<QByteArray> bytes;
    try {
        bytes = captureAppWindow();
    } catch (const std::exception &error) {
        Logger::error(QStringLiteral("截取应用窗口失败"), kFeedbackTag, QString::fromUtf8(error.what()));
    }
    again.screenshotBytes = bytes.value_or(QByteArray());
    again.screenshotName = bytes ? QStringLiteral("feedback_capture_")
                                       + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".png")
                                 : QString();
    // Written in both cases: on success the empty text also drops a notice that came with the
    // request, such as one from an earlier failed capture.
    again.notice = bytes ? QString() : QStringLiteral("截取失败，请尝试手动上传截图");
    if (context)
        openFeedbackDialog(context, again);
}

// Applies m_submitting to the controls, so it has to be called after each change of the flag. The
// cancel handler does not test the flag itself and relies on being disabled here.
void FeedbackDialog::applySubmitting()
{
    m_cancel->setEnabled(!m_submitting);
    m_submit->setLoading(m_submitting);
    m_submit->setEnabled(!m_submitting);
    m_captureButton->setEnabled(!m_submitting);
    m_uploadButton->setEnabled(!m_submitting);
    m_diagnosticsTile->setEnabled(!m_submitting);
    // The close button belongs to the frame, which is reached through the route; with no route
    // there is nothing to lock.
    if (m_route)
        if (auto *frame = m_route->findChild<DialogFrame *>(); frame && frame->closeButton())
            frame->closeButton()->setEnabled(!m_submitting);
}

// Checks the text, locks the controls, gathers diagnostics if wanted, then posts. Success closes
// the route with 1, where cancel and close use 0; failure unlocks the form with the draft intact.
QCoro::Task<> FeedbackDialog::submit()
{
    // A second call during the waits below would post the report twice.
    if (m_submitting)
        co_return;
    QPointer<FeedbackDialog> self(this);
    const QString description = m_description->text().trimmed();
    // Counted after trimming, in UTF-16 units: nine characters followed by five spaces count as 9
    // and are turned down, ten pass.
    if (description.size() < 10) {
        setNotice(QStringLiteral("问题描述至少10个字"));
        co_return;
    }
    m_submitting = true;
    setNotice({});
    applySubmitting();
    std::optional<FeedbackSnapshot> snapshot;
    if (m_attachDiagnostics) {
        m_collecting = true;
        m_collectingRow->setVisible(true);
        // Diagnostics are optional: if building them throws, the error is logged and the report
        // goes out without them.
        try {
            snapshot = co_await buildFeedbackSnapshot();
        } catch (const std::exception &error) {
            Logger::error(QStringLiteral("反馈诊断快照生成失败（继续提交，不附带快照）"), kFeedbackTag,
                          QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return;
        m_collecting = false;
        m_collectingRow->setVisible(false);
    }
    FeedbackSubmission submission;
    submission.type = m_type;
    submission.description = description;
    submission.page = m_request.page;
    submission.screenshotBytes = m_screenshotBytes;
    submission.errorContext = m_request.errorContext;
    // Without a snapshot both values stay empty.
    if (snapshot) {
        submission.modelErrorLine = snapshot->modelErrorLine;
        submission.snapshot = snapshot->text;
    }
    // The size is that of the window the dialog was opened for, or of its own window once the
    // context is gone; with neither, both stay 0.
    if (QWidget *view = m_context ? m_context->window() : window()) {
        submission.viewWidth = view->width();
        submission.viewHeight = view->height();
    }
    const FeedbackSubmitResult result = co_await postFeedback(submission);
    if (!self)
        co_return;
    if (result.ok) {
        // The toast is put on the context, because the dialog itself is about to close.
        QWidget *toastHost = m_context ? m_context.data() : parentWidget();
        showSuccessToast(toastHost, QStringLiteral("我们已收到您的反馈，会尽快处理"), {QStringLiteral("感谢反馈")});
        if (m_route)
            m_route->finish(1);
        co_return;
    }
    // Cleared before applySubmitting(), which reads it, so the user can correct the text and send
    // again.
    m_submitting = false;
    applySubmitting();
    setNotice(result.message.value_or(QStringLiteral("提交失败，请稍后重试")));
}

// Returns null when there is neither a navigator nor a context. Otherwise the dialog is built
// first, presented second and given its route last, because the frame needs the finished content
// and buttons.
DialogRoute *openFeedbackDialog(QWidget *context, const FeedbackRequest &request)
{
    QWidget *host = AppRouter::navigator() ? static_cast<QWidget *>(AppRouter::navigator()) : context;
    if (!host)
        return nullptr;
    // The host also becomes the dialog's context, so a capture can reopen the dialog after this
    // one is gone.
    auto *dialog = new FeedbackDialog(host, request);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("问题反馈");
    frame.content = dialog;
    frame.actions = dialog->actions();
    frame.width = 580;
    QPointer<FeedbackDialog> guard(dialog);
    frame.onClose = [guard] {
        if (guard)
            guard->requestClose();
    };
    DialogRoute *route = presentDialogFrame(host, std::move(frame));
    route->setObjectName(QStringLiteral("feedbackDialogRoute"));
    dialog->setRoute(route);
    return route;
}

// Gives none when there is no navigator, its window is hidden, or grabbing or encoding fails;
// capture() turns that into a notice. A 1200x800 window at ratio 2 yields a 2400x1600 picture.
std::optional<QByteArray> captureAppWindow()
{
    Navigator *navigator = AppRouter::navigator();
    QWidget *window = navigator ? navigator->window() : nullptr;
    if (!window || !window->isVisible())
        return std::nullopt;
    // grab() renders at the screen's device pixel ratio.
    const QPixmap shot = window->grab();
    if (shot.isNull())
        return std::nullopt;
    // Declared before the buffer that writes into it, so it outlives the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!shot.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace corvana

#include "moc_feedback_dialog.cpp"
