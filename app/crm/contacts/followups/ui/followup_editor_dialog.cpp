/*
 * Builds and runs the dialog that adds or edits a follow-up. open() puts the dialog into an
 * animated holder and a DialogRoute; the constructor builds header, body and footer, then lets the
 * refresh methods fill them. The user's changes gather in m_newFiles, m_kept, m_removedIds and
 * m_stage, each change followed by the refresh of its part. Nothing is written until save() hands
 * copies of that state to the onSave callback. The ways out meet in close(), which m_closed limits
 * to one run, while m_saving keeps a running save from being started twice or closed over.
 */
#include "app/crm/contacts/followups/ui/followup_editor_dialog.h"

#include "app/ui_kit/chip_flow_layout.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString contentHint = QStringLiteral(
    "描述这次跟进的内容...\n\n例如：今天和客户张总进行了电话沟通，讨论了产品报价，对方表示预算在5万左右，需要我们提供详细方案。");

// A missing and an empty stage both count as "initial", so comparisons elsewhere never have to
// tell the two apart.
QString stageOrInitial(const std::optional<QString> &stage)
{
    return stage && !stage->isEmpty() ? *stage : QStringLiteral("initial");
}

// "/tmp/a/offer.pdf" gives "offer.pdf"; a text without a slash comes back whole.
QString lastPathSegment(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

StyledLabel *sectionTitle(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return textStyle(14, QFont::DemiBold, p.textPrimary); },
                           parent);
}

StyledLabel *noteText(const QString &text, QWidget *parent)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::caption(p); }, parent);
    // Wrapping makes the label's height depend on its width, which sizeHint() allows for by asking
    // the body for heightForWidth().
    label->setWordWrap(true);
    return label;
}

// One attachment: its kind's icon and colour, the name (cut at 100), remove.
class AttachmentChip : public QWidget
{
public:
    AttachmentChip(FollowupAttachmentKind kind, QString name, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent)
        , m_kind(kind)
        , m_name(std::move(name))
    {
        setObjectName(QStringLiteral("attachmentChip"));
        setAccessibleName(m_name);
        setToolTip(m_name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 4, 4);
        row->setSpacing(4);
        // An empty widget that only keeps a 14 × 14 place in the row; paintEvent() draws the icon
        // over its geometry, so the icon follows the layout.
        m_icon = new QWidget(this);
        m_icon->setFixedSize(14, 14);
        row->addWidget(m_icon);
        auto *label = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, 500, p.textPrimary); },
                                      this);
        // Only the font matters for measuring, so the colour given here is arbitrary. The label is
        // capped at the same 100, while tooltip and accessible name keep the full text.
        label->setText(QFontMetrics(textStyle(12, 500, Qt::black).font).elidedText(m_name, Qt::ElideRight, 100));
        label->setMaximumWidth(100);
        row->addWidget(label);
        auto *remove = new IconButton(Glyph::close, 12, &AppPalette::textTertiary, this);
        remove->setHitSize(QSize(18, 18));
        remove->setAccessibleName(QStringLiteral("移除附件"));
        // The handler leads to refreshAttachments(), which takes this very chip out of the row
        // while its button is still being handled.
        remove->setOnTap(std::move(onRemove));
        row->addWidget(remove);
    }

    [[nodiscard]] const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        const QColor color = followupAttachmentKindColor(m_kind, p);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(color, 0.35), 1));
        painter.setBrush(withAlpha(color, 0.1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        paintTintedIcon(painter, followupAttachmentKindIcon(m_kind), QRectF(m_icon->geometry()), color);
    }

private:
    FollowupAttachmentKind m_kind;
    QString m_name;
    QWidget *m_icon = nullptr;
};

// Holds the panel and slides it up into place while it fades in.
class EntranceHolder : public QWidget
{
public:
    explicit EntranceHolder(FollowupEditorDialog *panel)
        : m_panel(panel)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The panel becomes the holder's child and is deleted with it. The holder has no layout,
        // so place() alone gives the panel its geometry.
        panel->setParent(this);
        const int ms = motion::duration(300);
        // With animations off, the panel stands at its final place from the start: m_offset is
        // still 0 and no opacity effect was set.
        if (ms <= 0)
            return;
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0);
        setGraphicsEffect(fade);
        // The offset is a share of the height: a panel 600 high starts 60 lower, is 30 lower when
        // the eased value reaches 0.5, and ends at 0.
        m_offset = 0.1;
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(ms);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(motion::easeOut());
        connect(animation, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant &v) {
            const double t = v.toDouble();
            fade->setOpacity(t);
            m_offset = 0.1 * (1 - t);
            place();
        });
        connect(animation, &QVariantAnimation::finished, this, [this] {
            // Removing the effect also deletes it and lets the panel paint directly again. No
            // further valueChanged follows, so the captured pointer is not used afterwards.
            setGraphicsEffect(nullptr);
            m_offset = 0;
            place();
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    [[nodiscard]] QSize sizeHint() const override { return m_panel ? m_panel->sizeHint() : QSize(); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *event) override
    {
        // Without a layout here, a size change of the panel arrives as this event. Passing it on
        // makes the holder's parent read sizeHint() again; otherwise the dialog would not grow
        // with its content.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::event(event);
    }

private:
    void place()
    {
        if (m_panel)
            m_panel->setGeometry(0, int(height() * m_offset), width(), height());
    }

    QPointer<FollowupEditorDialog> m_panel;
    double m_offset = 0;
};

} // namespace

// ---------------------------------------------------------------- kinds

QColor followupAttachmentKindColor(FollowupAttachmentKind kind, const AppPalette &palette)
{
    switch (kind) {
    case FollowupAttachmentKind::document:
        return palette.info;
    case FollowupAttachmentKind::audio:
        return palette.warning;
    case FollowupAttachmentKind::image:
        return palette.success;
    case FollowupAttachmentKind::none:
        break;
    }
    // Kind none leaves the switch and gets the neutral colour. As the switch has no default label,
    // a compiler can point out a newly added kind that is not handled.
    return palette.textTertiary;
}

QIcon followupAttachmentKindIcon(FollowupAttachmentKind kind)
{
    switch (kind) {
    case FollowupAttachmentKind::document:
        return glyphIcon(Glyph::document);
    case FollowupAttachmentKind::audio:
        return glyphIcon(Glyph::microphone);
    case FollowupAttachmentKind::image:
        return glyphIcon(Glyph::photo);
    case FollowupAttachmentKind::none:
        break;
    }
    return glyphIcon(Glyph::paperClip);
}

AttachmentRef AttachmentRef::of(const FollowupAttachment &attachment)
{
    AttachmentRef ref;
    ref.id = attachment.id;
    // The uploaded name is preferred, with the stored one as the fallback; AttachmentTile chooses
    // in the same way, so both show one name.
    ref.displayName = attachment.originalFilename.isEmpty() ? attachment.filename : attachment.originalFilename;
    if (attachment.fileType == u"image")
        ref.kind = FollowupAttachmentKind::image;
    else if (attachment.fileType == u"audio")
        ref.kind = FollowupAttachmentKind::audio;
    else if (attachment.fileType == u"document")
        ref.kind = FollowupAttachmentKind::document;
    // A file type other than the three above leaves the kind at its initial value.
    return ref;
}

FollowupFilePicker platformFollowupFilePicker()
{
    return [](QWidget *context, FollowupAttachmentKind kind, const QStringList &extensions) {
        QStringList patterns;
        for (const QString &ext : extensions)
            patterns.append(QStringLiteral("*.") + ext);
        // Anything but image and audio is called a document here, including none.
        const QString name = kind == FollowupAttachmentKind::image   ? QStringLiteral("图片")
                             : kind == FollowupAttachmentKind::audio ? QStringLiteral("音频")
                                                                     : QStringLiteral("文档");
        FilePickerRequest request;
        request.purpose = QStringLiteral("followup_attachment");
        request.title = QStringLiteral("选择") + name;
        // Builds a Qt name filter: the image kind with "jpg" and "png" gives "图片 (*.jpg *.png)".
        request.nameFilter = name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        return pickFilesToOpen(context, request);
    };
}

// ---------------------------------------------------------------- dialog

FollowupEditorDialog::FollowupEditorDialog(FollowupEditorInputs inputs, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_close(std::move(close))
    , m_kept(m_inputs.existingAttachments)
{
    setObjectName(QStringLiteral("followupEditorDialog"));
    // Filled in before any button exists, so pickAttachments() can call the picker without a
    // check.
    if (!m_inputs.picker)
        m_inputs.picker = platformFollowupFilePicker();
    // The stage recorded with the follow-up wins over the deal's current one; with neither, the
    // dialog starts at "initial".
    m_stage = m_inputs.stageSnapshot && !m_inputs.stageSnapshot->isEmpty() ? *m_inputs.stageSnapshot
                                                                           : stageOrInitial(m_inputs.currentDealStage);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = buildHeader();
    column->addWidget(m_header);
    auto *scroll = verticalScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("followupEditorBody"));
    auto *body = new QWidget;
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(24, 8, 24, 16);
    sections->setSpacing(20);
    sections->addWidget(buildContent());
    sections->addWidget(buildAttachments());
    sections->addWidget(buildStage());
    sections->addStretch();
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which switches the body's background filling on. A filled
    // body would cover the panel and the badge that paintEvent() draws beneath it.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    m_footer = buildFooter();
    column->addWidget(m_footer);
    // The refreshes need the finished dialog: refreshCount() reads the text field but also sets
    // the handler of the save button, which the footer creates last.
    refreshCount();
    refreshAttachments();
    refreshHint();
}

FollowupEditorDialog *FollowupEditorDialog::open(QWidget *context, FollowupEditorInputs inputs)
{
    auto *route = new DialogRoute(context);
    // The route may be gone or already finished when the dialog closes, so the callback checks
    // both before ending it.
    QPointer<DialogRoute> guard(route);
    auto *dialog = new FollowupEditorDialog(std::move(inputs), [guard] {
        if (guard && !guard->isFinished())
            guard->finish(0);
    });
    route->setContent(new EntranceHolder(dialog));
    // Escape is the close icon (with its discard question, and nothing while
    // the save runs); a click outside does nothing.
    QPointer<FollowupEditorDialog> dialogGuard(dialog);
    route->setDismissOnBackdrop(false);
    route->setOnDismiss([dialogGuard] {
        if (dialogGuard) {
            auto closing = dialogGuard->requestClose();
            Q_UNUSED(closing);
        }
    });
    ThemeProvider::restyleTree(route);
    route->present();
    // The pointer is not owned by the caller and is valid only as long as the holder lives; keep
    // it in a QPointer if it is needed later.
    return dialog;
}

QWidget *FollowupEditorDialog::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 20, 16, 12);
    row->setSpacing(12);
    // A button used as a picture: it takes neither focus nor mouse. Its coloured background comes
    // from the dialog's paintEvent(), which finds it by its object name, so a rename must be made
    // in both places.
    auto *tile = new IconButton(m_inputs.isEdit ? Glyph::edit : Glyph::add, 20, &AppPalette::accent, header);
    tile->setObjectName(QStringLiteral("editorIconTile"));
    tile->setHitSize(QSize(40, 40));
    tile->setFocusPolicy(Qt::NoFocus);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new StyledLabel(m_inputs.isEdit ? QStringLiteral("编辑跟进记录") : QStringLiteral("添加跟进记录"),
                                  [](const AppPalette &p) { return textStyle(17, QFont::DemiBold, p.textPrimary); },
                                  header);
    title->setObjectName(QStringLiteral("editorTitle"));
    titles->addWidget(title);
    titles->addWidget(noteText(m_inputs.isEdit ? QStringLiteral("仅修改沟通内容与附件")
                                               : QStringLiteral("记录沟通内容、附件与销售阶段"),
                               header));
    row->addLayout(titles, 1);
    auto *close = new IconButton(Glyph::close, 18, &AppPalette::textSecondary, header);
    close->setObjectName(QStringLiteral("editorCloseButton"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setHitSize(QSize(32, 32));
    close->setOnTap([this] {
        // The coroutine goes on by itself, so the task can be dropped even while the discard
        // question is open.
        auto closing = requestClose();
        Q_UNUSED(closing);
    });
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *FollowupEditorDialog::buildContent()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    FormTextField::Options options;
    options.hint = contentHint;
    options.text = m_inputs.initialText.value_or(QString());
    options.minLines = 4;
    options.maxLines = 6;
    options.compact = true;
    // The count, its warning and the save button all depend on the text's length, so one call
    // after each change keeps them in step.
    options.onChanged = [this](const QString &) { refreshCount(); };
    m_content = new FormTextField(std::move(options), section);
    m_content->setObjectName(QStringLiteral("followupContent"));
    column->addWidget(m_content);
    m_count = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, section);
    m_count->setObjectName(QStringLiteral("followupCount"));
    m_count->setAlignment(Qt::AlignRight);
    column->addWidget(m_count);
    return section;
}

QWidget *FollowupEditorDialog::buildAttachments()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(sectionTitle(QStringLiteral("附件"), section));
    m_attachmentCount = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); },
                                        section);
    m_attachmentCount->setObjectName(QStringLiteral("attachmentCount"));
    top->addWidget(m_attachmentCount);
    top->addStretch();
    // The array also sets the order of the buttons. It is gone when this function returns, so each
    // handler gets its own copy of the kind.
    const std::array<std::pair<FollowupAttachmentKind, QString>, 3> buttons{{
        {FollowupAttachmentKind::image, QStringLiteral("图片")},
        {FollowupAttachmentKind::audio, QStringLiteral("音频")},
        {FollowupAttachmentKind::document, QStringLiteral("文档")},
    }};
    for (const auto &[kind, label] : buttons) {
        // Stays enabled at 5/5: a pick then only says why nothing was added.
        auto *button = new CorvanaButton(label, [this, kind = kind] { pickAttachments(kind); },
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::small, section);
        button->setIcon(followupAttachmentKindIcon(kind));
        top->addWidget(button);
    }
    column->addLayout(top);
    m_chips = new QWidget(section);
    m_chips->setObjectName(QStringLiteral("attachmentChips"));
    // The layout belongs to m_chips and is reached through it: refreshAttachments() refills it and
    // chipNames() reads it back.
    new ChipFlowLayout(m_chips, 8);
    column->addWidget(m_chips);
    return section;
}

QWidget *FollowupEditorDialog::buildStage()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Only a new follow-up may choose a stage. This branch creates m_stageDropdown and m_hintRow,
    // the other one m_snapshot, so code shared by both modes has to check these pointers for null.
    if (!m_inputs.isEdit) {
        column->addWidget(sectionTitle(QStringLiteral("销售阶段"), section));
        QVariantList stages;
        for (const QString &key : salesStageOrder())
            stages.append(key);
        FormDropdown::Options options;
        options.items = stages;
        options.value = m_stage;
        options.labelOf = [](const QVariant &v) { return salesStageLabel(v.toString()); };
        options.onChanged = [this](const QVariant &v) {
            // An empty choice is ignored, and m_stage keeps the last real one.
            if (v.isValid())
                selectStage(v.toString());
        };
        m_stageDropdown = new FormDropdown(std::move(options), section);
        m_stageDropdown->setObjectName(QStringLiteral("stageDropdown"));
        column->addWidget(m_stageDropdown);
        m_hintRow = new QWidget(section);
        auto *hint = new QHBoxLayout(m_hintRow);
        hint->setContentsMargins(0, 0, 0, 0);
        hint->setSpacing(6);
        // Both marks are made once; refreshHint() then shows the one that fits the direction.
        m_hintUp = IconButton::mark(Glyph::trendingUp, 16, &AppPalette::success, m_hintRow);
        m_hintDown = IconButton::mark(Glyph::trendingDown, 16, &AppPalette::warning, m_hintRow);
        hint->addWidget(m_hintUp);
        hint->addWidget(m_hintDown);
        m_hint = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(13, 500, p.success); }, m_hintRow);
        m_hint->setObjectName(QStringLiteral("stageHint"));
        hint->addWidget(m_hint, 1);
        column->addWidget(m_hintRow);
        column->addWidget(noteText(QStringLiteral("保存后，将同步更新该商机的销售阶段"), section));
        return section;
    }
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(sectionTitle(QStringLiteral("记录时的阶段（快照）"), section));
    auto *badge = new QWidget(section);
    badge->setObjectName(QStringLiteral("snapshotBadge"));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(8, 2, 8, 2);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(IconButton::mark(Glyph::lock, 12, &AppPalette::textSecondary, badge));
    // The label is filled once and never updated, because selectStage() leaves m_stage alone while
    // editing.
    m_snapshot = new StyledLabel(salesStageLabel(m_stage),
                                 [](const AppPalette &p) { return textStyle(12, 600, p.textSecondary); }, badge);
    m_snapshot->setObjectName(QStringLiteral("snapshotLabel"));
    badgeRow->addWidget(m_snapshot);
    top->addWidget(badge);
    top->addStretch();
    column->addLayout(top);
    column->addWidget(noteText(QStringLiteral("修改此处不会改变商机当前阶段（当前商机：")
                                   + salesStageLabel(stageOrInitial(m_inputs.currentDealStage))
                                   + QStringLiteral("）。若要推进或变更阶段，请添加一条新跟进。"),
                               section));
    return section;
}

QWidget *FollowupEditorDialog::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 12, 24, 20);
    row->setSpacing(8);
    // The shortcut needs both: editing, where the stage is locked, and a caller that can open the
    // add dialog.
    if (m_inputs.isEdit && m_inputs.addForStage) {
        auto *button = new CorvanaButton(QStringLiteral("添加跟进以更新阶段"), [this] { addForStage(); },
                                         CorvanaButtonVariant::ghost, CorvanaButtonSize::medium, footer);
        button->setObjectName(QStringLiteral("addForStageButton"));
        button->setIcon(glyphIcon(Glyph::add));
        m_addForStage = button;
        row->addWidget(button);
    }
    row->addStretch();
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
        auto closing = requestClose();
        Q_UNUSED(closing);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, footer);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    row->addWidget(m_cancel);
    // Created without a handler; refreshCount() gives it one as soon as the text is long enough.
    m_save = new CorvanaButton(m_inputs.isEdit ? QStringLiteral("保存修改") : QStringLiteral("保存记录"), {},
                               CorvanaButtonVariant::primary, CorvanaButtonSize::medium, footer);
    m_save->setObjectName(QStringLiteral("saveButton"));
    row->addWidget(m_save);
    return footer;
}

std::optional<FollowupEditorDialog::StageHint>
FollowupEditorDialog::stageChangeHint(const std::optional<QString> &current, const std::optional<QString> &selected)
{
    const QString from = stageOrInitial(current);
    const QString to = stageOrInitial(selected);
    const auto &order = salesStageOrder();
    // Stages are compared by their place in the sales order: from place 1 to 3 is forward, from 3
    // to 1 is back, and equal places give no hint. A missing stage and "initial" are the same
    // place. A key outside the list has index -1 and so comes before the first stage.
    const qsizetype a = order.indexOf(from);
    const qsizetype b = order.indexOf(to);
    if (a == b)
        return std::nullopt;
    if (a < b)
        return StageHint{true, QStringLiteral("保存后商机将进入：") + salesStageLabel(to)};
    return StageHint{false, QStringLiteral("保存后商机将回退至：") + salesStageLabel(to)};
}

QStringList FollowupEditorDialog::allowedExtensions(FollowupAttachmentKind kind)
{
    // Lower case and without the dot, as both users expect: the picker puts "*." in front, and
    // kindOfPath() compares with a lower-cased path.
    switch (kind) {
    case FollowupAttachmentKind::document:
        return {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),
                QStringLiteral("xlsx"), QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("md"),
                QStringLiteral("txt")};
    case FollowupAttachmentKind::audio:
        return {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("ogg"),
                QStringLiteral("aac"), QStringLiteral("flac")};
    case FollowupAttachmentKind::image:
        return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                QStringLiteral("bmp"), QStringLiteral("webp")};
    case FollowupAttachmentKind::none:
        break;
    }
    return {};
}

FollowupAttachmentKind FollowupEditorDialog::kindOfPath(const QString &path)
{
    // "Scan.PDF" becomes "scan.pdf" and matches ".pdf", a document. The dot belongs to the
    // comparison, so a file called "mypdf" does not match. The three lists share no extension, so
    // the order of the kinds does not affect the result.
    const QString lower = path.toLower();
    for (const auto kind : {FollowupAttachmentKind::document, FollowupAttachmentKind::audio,
                            FollowupAttachmentKind::image}) {
        for (const QString &ext : allowedExtensions(kind))
            if (lower.endsWith(QLatin1Char('.') + ext))
                return kind;
    }
    // An unknown extension still needs an icon and a colour, so it passes for a document.
    return FollowupAttachmentKind::document;
}

void FollowupEditorDialog::pickAttachments(FollowupAttachmentKind kind)
{
    const QStringList picked = m_inputs.picker(this, kind, allowedExtensions(kind));
    if (picked.isEmpty())
        return;
    QStringList candidates;
    for (const QString &path : picked) {
        // Dropped without a message: files that do not exist, files chosen earlier and repeats
        // within this pick. Paths are compared as plain text.
        if (!QFileInfo::exists(path) || m_newFiles.contains(path) || candidates.contains(path))
            continue;
        candidates.append(path);
    }
    // Kept and new files share one limit. With 2 kept, 1 new and 4 candidates under a limit of 5,
    // there is room for 2; those are added and the toast reports the rest.
    const qsizetype room = maxAttachments - m_newFiles.size() - qsizetype(m_kept.size());
    // The room is negative when the record already holds more than the limit; the clamp turns that
    // into adding nothing. If no candidate is left after the filter, nothing counts as cut off and
    // no toast appears.
    const qsizetype taken = std::clamp<qsizetype>(room, 0, candidates.size());
    m_newFiles.append(candidates.mid(0, taken));
    if (taken < candidates.size())
        showWarningToast(this, QStringLiteral("附件最多 5 个，超出部分未添加"));
    refreshAttachments();
}

void FollowupEditorDialog::removeKeptAttachment(const QString &id)
{
    const auto it = std::find_if(m_kept.begin(), m_kept.end(), [&](const AttachmentRef &r) { return r.id == id; });
    // An id that is not in the list changes nothing, so a repeated call cannot record the same
    // removal twice.
    if (it == m_kept.end())
        return;
    m_kept.erase(it);
    // The removal is only noted here; the attachment itself is left to onSave, which receives
    // these ids.
    m_removedIds.append(id);
    refreshAttachments();
}

void FollowupEditorDialog::removeNewFile(const QString &path)
{
    // A new file has not been saved yet, so forgetting its path is enough and no id has to be
    // recorded.
    if (m_newFiles.removeOne(path))
        refreshAttachments();
}

void FollowupEditorDialog::selectStage(const QString &stage)
{
    // While editing, the stage is a snapshot of the past and must stay as it was recorded.
    if (m_inputs.isEdit)
        return;
    m_stage = stage;
    // The comparison ends the circle between dropdown and dialog: a choice made in the dropdown
    // comes in here with the value it already shows, so it is not set again.
    if (m_stageDropdown && m_stageDropdown->value().toString() != stage)
        m_stageDropdown->setValue(stage);
    refreshHint();
}

void FollowupEditorDialog::followDealStage(const std::optional<QString> &stage)
{
    // Must be worked out before the next line replaces the deal's stage. If the dialog still shows
    // the deal's old stage, it moves along to the new one; if the user chose another, that choice
    // stays and only the hint is worked out anew.
    const bool untouched = m_stage == stageOrInitial(m_inputs.currentDealStage);
    m_inputs.currentDealStage = stage;
    if (untouched)
        selectStage(stageOrInitial(stage));
    else
        refreshHint();
}

QString FollowupEditorDialog::text() const
{
    return m_content->text();
}

void FollowupEditorDialog::setText(const QString &text)
{
    m_content->setText(text);
    // Called directly, so the count and the save button are right whether or not the field reports
    // a text set by code.
    refreshCount();
}

bool FollowupEditorDialog::isDirty() const
{
    // Compared with the starting values: text typed and deleted again, or a file added and taken
    // out again, is no change. A removed attachment always is one. The stage is not part of the
    // comparison.
    return text() != m_inputs.initialText.value_or(QString()) || !m_newFiles.isEmpty() || !m_removedIds.isEmpty();
}

void FollowupEditorDialog::refreshCount()
{
    // Code units as typed, untrimmed: what the backend's length check counts.
    const qsizetype n = text().size();
    // A new follow-up with 7 units shows "7 字（至少10字）" in the warning colour; an edited one shows
    // just the number.
    m_countWarns = !m_inputs.isEdit && n < 10;
    QString shown = QString::number(n) + QStringLiteral(" 字");
    if (m_countWarns)
        shown += QStringLiteral("（至少10字）");
    m_count->setText(shown);
    // A local copy, because the style function outlives this call and is run again with other
    // palettes.
    const bool warn = m_countWarns;
    m_count->setStyleFn([warn](const AppPalette &p) {
        TextStyle style = AppTextStyles::caption(p);
        if (warn)
            style.color = p.warning;
        return style;
    });
    updateGeometry(); // the text field grows up to six lines
    // The same limits as in save(): 1 when editing, 10 when adding. Change them together, or the
    // button and the check will disagree.
    const bool enabled = m_inputs.isEdit ? n >= 1 : n >= 10;
    if (enabled)
        m_save->setOnPressed([this] { save(); });
    else
        m_save->setOnPressed({});
}

void FollowupEditorDialog::refreshAttachments()
{
    const qsizetype n = qsizetype(m_kept.size()) + m_newFiles.size();
    // The 5 is written out here and in the toast of pickAttachments(); both texts have to follow a
    // change of maxAttachments.
    m_attachmentCount->setText(QString::number(n) + QStringLiteral("/5"));
    QLayout *layout = m_chips->layout();
    // Taking an item out hands it to the caller, so it is deleted here. Its widget is deleted
    // later, since the call may come from a button inside that chip. Chips still waiting for
    // deletion are out of the layout, so chipNames() does not list them.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const AttachmentRef &ref : m_kept) {
        // The handler keeps its own copy of the id: the entry it came from is erased during the
        // removal, while the id is still needed for m_removedIds.
        const QString id = ref.id;
        layout->addWidget(new AttachmentChip(ref.kind, ref.displayName, [this, id] { removeKeptAttachment(id); },
                                             m_chips));
    }
    for (const QString &path : std::as_const(m_newFiles)) {
        layout->addWidget(new AttachmentChip(kindOfPath(path), lastPathSegment(path),
                                             [this, path] { removeNewFile(path); }, m_chips));
    }
    m_chips->setVisible(n > 0);
    // Needed on each refill, as chips created after open() were not there when it styled the tree.
    ThemeProvider::restyleTree(m_chips);
    // The scroll area keeps its content's changes to itself: the dialog asks to grow.
    updateGeometry();
}

void FollowupEditorDialog::refreshHint()
{
    // An edited follow-up has no hint row.
    if (!m_hintRow)
        return;
    const auto hint = stageChangeHint(m_inputs.currentDealStage, m_stage);
    m_hintRow->setVisible(hint.has_value());
    if (!hint) {
        m_hint->clear();
        // Hiding the row makes the body shorter, so the dialog asks for a new size here as well.
        updateGeometry();
        return;
    }
    m_hint->setText(hint->text);
    // Copied out of the optional, which ends with this function while the style function lives on.
    const bool forward = hint->forward;
    m_hint->setStyleFn([forward](const AppPalette &p) { return textStyle(13, 500, forward ? p.success : p.warning); });
    m_hintUp->setVisible(forward);
    m_hintDown->setVisible(!forward);
    updateGeometry();
}

QString FollowupEditorDialog::countText() const
{
    return m_count->text();
}

QString FollowupEditorDialog::titleText() const
{
    const auto *title = findChild<StyledLabel *>(QStringLiteral("editorTitle"));
    return title ? title->text() : QString();
}

QString FollowupEditorDialog::attachmentCountText() const
{
    return m_attachmentCount->text();
}

QStringList FollowupEditorDialog::chipNames() const
{
    QStringList out;
    QLayout *layout = m_chips->layout();
    // The order is that of refreshAttachments(): kept attachments first, then new files. The chip
    // class has no Q_OBJECT, so it is found with dynamic_cast rather than qobject_cast.
    for (int i = 0; i < layout->count(); ++i)
        if (auto *chip = dynamic_cast<AttachmentChip *>(layout->itemAt(i)->widget()))
            out.append(chip->name());
    return out;
}

QString FollowupEditorDialog::hintText() const
{
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while
    // the dialog as a whole is not on screen.
    return m_hintRow && !m_hintRow->isHidden() ? m_hint->text() : QString();
}

QString FollowupEditorDialog::snapshotText() const
{
    return m_snapshot ? m_snapshot->text() : QString();
}

void FollowupEditorDialog::save()
{
    const qsizetype n = text().size();
    // Checked again although the button follows the same limits: during a save, typing can give
    // the button its handler back, and m_saving then stops the second write.
    if (m_closed || m_saving || (m_inputs.isEdit ? n < 1 : n < 10))
        return;
    auto saving = runSave();
    Q_UNUSED(saving);
}

QCoro::Task<> FollowupEditorDialog::runSave()
{
    QPointer<FollowupEditorDialog> self(this);
    // Copied first: the dialog may close during the write, and the save outlives it.
    FollowupEditorSave onSave = m_inputs.onSave;
    const QString typed = text();
    // No stage is passed when editing, so onSave can tell a note's change from a move of the deal.
    const std::optional<QString> stage = m_inputs.isEdit ? std::nullopt : std::optional<QString>(m_stage);
    const QStringList files = m_newFiles;
    const QStringList removed = m_removedIds;
    // Without a callback there is nothing to write, and saving just closes the dialog.
    if (!onSave) {
        close();
        co_return;
    }
    // Set before the first wait, so any later save() or requestClose() already sees the running
    // write.
    m_saving = true;
    m_save->setEnabled(false);
    auto writing = onSave(typed, stage, files, removed);
    const bool written = co_await writing;
    // The order matters: m_closed belongs to the dialog and may only be read once self has shown
    // that the dialog still exists.
    if (!self || m_closed)
        co_return;
    m_saving = false;
    // After a failed write the dialog stays open with text and attachments unchanged, so the user
    // can try again.
    m_save->setEnabled(true);
    if (written)
        close();
}

QCoro::Task<> FollowupEditorDialog::requestClose()
{
    // The running save writes the note anyway: closing now would invite typing it twice.
    if (m_closed || m_saving)
        co_return;
    if (!isDirty()) {
        close();
        co_return;
    }
    QPointer<FollowupEditorDialog> self(this);
    auto asking = showDiscardChangesDialog(this, QStringLiteral("继续编辑"), QStringLiteral("放弃更改"),
                                           QStringLiteral("跟进内容尚未保存，关闭后将丢失这些修改。"), true,
                                           QStringLiteral("放弃未保存的更改？"));
    const bool discard = co_await asking;
    // Much can happen while the question is open: the dialog may have gone, or a save may have
    // started, which must not be closed over. self is tested before its member is read.
    if (discard && self && !self->m_saving)
        self->close();
}

void FollowupEditorDialog::addForStage()
{
    if (m_closed || m_saving || !m_inputs.isEdit || !m_inputs.addForStage)
        return;
    // Copied before close(), which may end the route and with it this dialog and m_inputs. After
    // that call only the local copy is used.
    auto next = m_inputs.addForStage;
    close();
    next();
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would bypass
// m_closed and the callback.
void FollowupEditorDialog::close()
{
    if (m_closed)
        return;
    // Set before the callback runs, so a call that comes back here during the closing ends at the
    // check above.
    m_closed = true;
    if (m_close)
        m_close();
}

QSize FollowupEditorDialog::sizeHint() const
{
    // Header and footer as they are, the body as tall as its content, up to the cap.
    int height = m_header->sizeHint().height() + m_footer->sizeHint().height();
    if (const QWidget *content = m_scroll->widget()) {
        // The scroll bar's width is taken off whether or not the bar shows, so wrapped texts are
        // measured at the narrower width and the height is not set too low.
        const int width = dialogWidth - m_scroll->verticalScrollBar()->sizeHint().width();
        height += content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    }
    // Header 80, footer 70 and body 300 give 452. Above the cap the height stays at
    // maxDialogHeight and the body scrolls.
    return {dialogWidth, std::min(height + 2, maxDialogHeight)};
}

void FollowupEditorDialog::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.setPen(Qt::NoPen);
    if (const auto *tile = findChild<QWidget *>(QStringLiteral("editorIconTile"))) {
        // Children paint after their parent, so the tile's background drawn here ends up under its
        // icon. mapTo() turns the tile's corner into the dialog's coordinates.
        painter.setBrush(p.accentTint);
        painter.drawRoundedRect(QRectF(QRect(tile->mapTo(this, QPoint(0, 0)), tile->size())), 10, 10);
    }
    // Found only while editing, since a new follow-up has no badge. The badge lies inside the
    // scroll area, so its background shows only because the body and the viewport are not filled.
    if (const auto *badge = findChild<QWidget *>(QStringLiteral("snapshotBadge"))) {
        painter.setBrush(withAlpha(p.textTertiary, 0.15));
        painter.drawRoundedRect(QRectF(QRect(badge->mapTo(this, QPoint(0, 0)), badge->size())), 6, 6);
    }
}

} // namespace corvana

#include "moc_followup_editor_dialog.cpp"
