/*
 * Serves the partner forms with an AI rewrite of the draft prompt and with an avatar picker that
 * can upload an image. For a rewrite, runPromptOptimise holds the host's busy flag while
 * optimizeDraftPrompt sends the request, shows both texts in a dialog and turns the answer into an
 * outcome, which then goes to the field and a toast. A tap in the picker changes no selection by
 * itself: it reports through a callback, and the circles follow once the host calls setState. Both
 * flows are coroutines that can outlast their widgets, so they check QPointers after waiting.
 */
#include "app/agent/partners/prompt_optimizer.h"

#include "app/agent/partners/partner_config_form.h"
#include "app/agent/partners/partner_editor_api.h"
#include "app/agent/partners/partner_panel.h"
#include "app/agent/partners/partner_tables.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/snack_bar.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

// In bytes, 1024 * 1024. upload() compares with >, so a file of exactly this size is still
// accepted.
constexpr qint64 kAvatarByteLimit = 1048576;

QString optimiseFailureText(const HttpError &error)
{
    const std::optional<int> status = error.status();
    // Must come before the switch, which dereferences the status. An error without a status or
    // response is reported as a connection problem.
    if (!status || !error.response())
        return QStringLiteral("网络连接失败，请稍后重试");
    switch (*status) {
    case 503: return QStringLiteral("AI 服务暂不可用，请检查 AI 配置后重试");
    case 400: return QStringLiteral("请输入更多内容后再优化");
    case 429: return QStringLiteral("操作过于频繁，请稍后再试");
    // Other codes, such as 500, take their text from the shared API error helper.
    default: return apiErrorMessage(error);
    }
}

PromptOptimizeOutcome optimiseError(const QString &text)
{
    // The text member stays unset, so the caller shows the message and leaves the prompt field as
    // it was.
    PromptOptimizeOutcome outcome;
    outcome.message = text;
    outcome.isError = true;
    return outcome;
}

// One column of the result dialog: a title over a scrolling box.
QWidget *resultColumn(const QString &title, const QString &text, bool accent, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new StyledLabel(title, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, column));
    auto *box = new QFrame(column);
    box->setObjectName(accent ? QStringLiteral("prompt_result_optimised") : QStringLiteral("prompt_result_draft"));
    auto *boxLayout = new QVBoxLayout(box);
    // One pixel on each side keeps the scrolling content off the border that BoxPainter draws
    // along the box's edge.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, QFont::Normal, p.textPrimary); });
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(10, 8, 10, 8);
    boxLayout->addWidget(seeThroughScrollArea(label, box));
    // The boxes paint themselves: a border, the optimised one accent-tinted.
    struct BoxPainter : QObject
    {
        bool accent;
        explicit BoxPainter(bool a, QObject *parent) : QObject(parent), accent(a) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Runs before the box handles the event itself. Returning false, here and after
            // painting, lets normal handling continue, and the child widgets paint later, on top
            // of the fill.
            if (event->type() != QEvent::Paint)
                return false;
            auto *w = static_cast<QWidget *>(watched);
            const AppPalette &palette = AppPalette::of(w);
            QPainter p(w);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = palette.surface;
            QColor border = palette.border;
            if (accent) {
                fill = palette.accent;
                fill.setAlphaF(0.08);
                border = palette.accent;
            }
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            // The half-pixel inset centres the 1px pen on whole pixels: a box 100 wide is outlined
            // from 0.5 to 99.5, so no side is blurred or cut off.
            p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            return false;
        }
    };
    // The filter is a child of the box and is deleted with it.
    box->installEventFilter(new BoxPainter(accent, box));
    layout->addWidget(box, 1);
    return column;
}

// A round, pressable avatar choice of the picker.
class PickerCircle : public Clickable
{
public:
    PickerCircle(QString emoji, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent), m_emoji(std::move(emoji))
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    // With a glyph set, the emoji is not drawn. Without one the emoji shows, and for the upload
    // circle that is an empty string, which leaves the middle free for the busy ring.
    void setGlyph(std::optional<Glyph> glyph)
    {
        m_glyph = glyph;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2px pen of a selected circle reaches 1px beyond the ellipse, so an inset of 1 makes
        // it end exactly at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = isHovered() ? palette.surfaceHover : palette.surface;
        // Selection wins over hover: the tint replaces whichever fill was picked above.
        if (m_selected) {
            fill = palette.accent;
            fill.setAlphaF(0.16);
        }
        p.setBrush(fill);
        p.setPen(m_selected ? QPen(palette.accent, 2) : QPen(palette.border, 1));
        p.drawEllipse(r);
        if (m_glyph) {
            // Centred in the fixed 40px circle: 12 + 16 + 12.
            paintGlyph(p, *m_glyph, QRectF(12, 12, 16, 16), m_selected ? palette.accent : palette.textSecondary);
            return;
        }
        QFont font = textStyle(18, QFont::Normal, {}).font;
        // The emoji family goes first and the normal families stay behind it as fallbacks.
        font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + font.families());
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, m_emoji);
    }

private:
    QString m_emoji;
    std::optional<Glyph> m_glyph;
    bool m_selected = false;
};

} // namespace

QCoro::Task<PromptOptimizeOutcome> optimizeDraftPrompt(QPointer<QWidget> host, std::function<QString()> currentPrompt,
                                                       QString prompt, QString name, QString partnerKind)
{
    // One of the two is enough: a name alone can be sent without a draft.
    if (name.isEmpty() && prompt.isEmpty())
        co_return optimiseError(QStringLiteral("请先输入角色名称或草稿提示词"));
    PromptOptimizeOutcome outcome;
    std::optional<QString> failure;
    std::optional<QString> choice;
    QString draft;
    QString optimised;
    bool answered = false;
    try {
        auto asking = optimizePartnerPrompt(name, prompt, partnerKind);
        const std::optional<QString> improved = co_await asking;
        if (!improved) {
            failure = QStringLiteral("AI 优化失败，请稍后重试");
        } else if (host) {
            // Read again after the reply, because the user may have typed during the request. The
            // dialog and a merge then use the current text, although the rewrite was made from the
            // earlier one.
            draft = currentPrompt();
            optimised = *improved;
            auto showing = PromptOptimizeResultDialog::show(host, draft, optimised);
            choice = co_await showing;
            // Stays false when the host closed during the request; that case ends in an empty
            // outcome, not an error.
            answered = true;
        }
    } catch (const HttpError &error) {
        // HTTP errors get a specific text and are not logged here; any other exception is logged
        // and gets a general one.
        failure = optimiseFailureText(error);
    } catch (...) {
        Logger::error(QStringLiteral("Optimize prompt failed: ") + describeException(std::current_exception()),
                      QStringLiteral("PartnerForm"));
        failure = QStringLiteral("优化失败，请稍后重试");
    }
    if (failure)
        co_return optimiseError(*failure);
    // Closing the dialog without a choice also ends here, with neither text nor message, so the
    // field stays unchanged and no toast appears.
    if (!answered || !host || !choice)
        co_return outcome;
    if (*choice == u"replace") {
        outcome.text = optimised;
        outcome.message = QStringLiteral("已替换为优化后的提示词");
    } else if (*choice == u"merge") {
        // A draft "A" and a rewrite "B" become "A", an empty line, then "B". The draft keeps its
        // own surrounding whitespace, since it was read untrimmed.
        outcome.text = draft + QStringLiteral("\n\n") + optimised;
        outcome.message = QStringLiteral("已合并，请手动调整");
    } else if (*choice == u"keep") {
        // Only a message: the unset text tells the caller not to write to the field.
        outcome.message = QStringLiteral("已保留原始提示词");
    }
    co_return outcome;
}

QCoro::Task<> runPromptOptimise(QPointer<QWidget> host, QPointer<FormTextField> nameField,
                                QPointer<FormTextField> promptField, QString partnerKind,
                                std::function<bool()> isOptimising, std::function<void(bool)> setOptimising)
{
    // The pointers are tested first, and a second press during a run returns without touching the
    // flag that the first run will clear.
    if (!host || !nameField || !promptField || isOptimising())
        co_return;
    setOptimising(true);
    // Captures the QPointer, not the raw field, so a call after the field is gone yields an empty
    // string.
    std::function<QString()> reader = [promptField] { return promptField ? promptField->text() : QString(); };
    // Trimming here makes fields with nothing but spaces count as empty in optimizeDraftPrompt's
    // first check.
    auto running = optimizeDraftPrompt(host, reader, promptField->text().trimmed(), nameField->text().trimmed(),
                                       partnerKind);
    const PromptOptimizeOutcome outcome = co_await running;
    // The flag belongs to the host, so once the host is gone the callback must not be called.
    if (!host)
        co_return;
    setOptimising(false);
    if (outcome.text && promptField)
        promptField->setText(*outcome.text);
    if (outcome.message) {
        if (outcome.isError)
            showErrorToast(host, *outcome.message);
        else
            showInfoToast(host, *outcome.message);
    }
}

QCoro::Task<std::optional<QString>> PromptOptimizeResultDialog::show(QWidget *context, QString draft, QString optimised)
{
    // Empty: closed without a choice.
    auto choice = std::make_shared<QString>();
    // The callbacks below are built before the route exists. They share this holder, which is
    // filled when the panel is presented.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto finish = [choice, route](const QString &value) {
        // The first answer wins. If "merge" was picked and a dismissal follows, the empty value is
        // dropped here and does not overwrite it. The choice is stored before finish(), so it is
        // ready when the waiting coroutine reads it.
        if (!*route || (*route)->isFinished())
            return;
        *choice = value;
        (*route)->finish(1);
    };
    auto *panel = new PartnerPanel(580, 520, [finish] { finish(QString()); });
    panel->setObjectName(QStringLiteral("prompt_optimize_result"));
    panel->setTitle(QStringLiteral("AI 优化结果"));
    auto *body = new QWidget;
    body->setFixedSize(532, 360);
    // Equal stretch splits the width: (532 - 12) / 2 gives each column 260.
    auto *columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(12);
    columns->addWidget(resultColumn(QStringLiteral("原始内容"), draft, false, body), 1);
    columns->addWidget(resultColumn(QStringLiteral("优化后"), optimised, true, body), 1);
    panel->setBody(body);
    panel->setActions({new CorvanaButton(QStringLiteral("保留原始"), [finish] { finish(QStringLiteral("keep")); },
                                         CorvanaButtonVariant::secondary),
                       new CorvanaButton(QStringLiteral("合并"), [finish] { finish(QStringLiteral("merge")); },
                                         CorvanaButtonVariant::secondary),
                       new CorvanaButton(QStringLiteral("使用优化版"), [finish] { finish(QStringLiteral("replace")); },
                                         CorvanaButtonVariant::primary)});
    *route = presentPartnerPanel(context, panel, [finish] { finish(QString()); });
    auto answering = (*route)->answer();
    co_await answering;
    // The route's own answer is ignored; the button's value travels through the shared string, and
    // empty becomes none.
    const QString picked = *choice;
    co_return picked.isEmpty() ? std::nullopt : std::optional<QString>(picked);
}

// ---- avatar picker ----

PartnerAvatarPicker::PartnerAvatarPicker(Change onChange, QWidget *parent)
    : QWidget(parent), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("partner_avatar_picker"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // The circles are appended in table order, and refresh() relies on that to match them with
    // keys by index.
    for (const auto &[key, emoji] : avatarPresets()) {
        const QString presetKey = key;
        auto *circle = new PickerCircle(emoji, [this, presetKey] {
            // Hands the known upload address back along with the preset, so switching to a preset
            // does not lose an earlier upload.
            if (m_onChange)
                m_onChange(presetKey, false, m_uploaded);
        }, this);
        circle->setAccessibleName(presetKey);
        m_presets.append(circle);
        row->addWidget(circle);
    }
    auto *upload = new PickerCircle(QString(), [this] {
        if (!m_uploading) {
            // The task starts at once and keeps running after its handle is dropped. The this-> is
            // needed because the local pointer named upload hides the method here.
            auto uploading = this->upload();
            Q_UNUSED(uploading);
        }
    }, this);
    upload->setAccessibleName(QStringLiteral("上传头像"));
    m_upload = upload;
    row->addWidget(upload);
    m_ring = new BusyRing(18, upload);
    // (40 - 18) / 2 = 11 centres the ring in the circle.
    m_ring->move(11, 11);
    m_ring->hide();
    m_preview = new FormAvatarButton(44, this);
    m_preview->setObjectName(QStringLiteral("partner_avatar_preview"));
    row->addWidget(m_preview);
    row->addStretch(1);
    // Must stay last: it uses the circles, the ring and the preview created above.
    refresh();
}

void PartnerAvatarPicker::setState(const QString &avatar, bool customAvatar, const std::optional<QString> &uploaded)
{
    m_avatar = avatar;
    m_custom = customAvatar;
    m_uploaded = uploaded;
    refresh();
}

void PartnerAvatarPicker::refresh()
{
    int i = 0;
    for (const auto &[key, emoji] : avatarPresets()) {
        Q_UNUSED(emoji);
        // A custom avatar deselects every preset, whatever key is stored. The cast holds because
        // the constructor puts only PickerCircles in the list.
        static_cast<PickerCircle *>(m_presets[i++])->setSelected(!m_custom && m_avatar == key);
    }
    auto *upload = static_cast<PickerCircle *>(m_upload);
    upload->setSelected(m_custom);
    // Blank under the ring while uploading, the edit glyph when an upload is the current choice,
    // otherwise the add glyph.
    upload->setGlyph(m_uploading ? std::nullopt
                                 : std::optional<Glyph>(m_custom && m_uploaded ? Glyph::edit : Glyph::add));
    m_ring->setVisible(m_uploading);
    // Both are needed: an address can be kept while a preset is selected, and then the preview
    // stays hidden.
    const bool preview = m_custom && m_uploaded;
    m_preview->setVisible(preview);
    if (preview)
        m_preview->show(QString(), avatarImageUrl(m_uploaded, ApiClient::instance().baseUrl()));
}

QCoro::Task<> PartnerAvatarPicker::upload()
{
    // Taken before the wait, since the form may be closed while the image is being sent.
    QPointer<PartnerAvatarPicker> self(this);
    std::optional<QString> address;
    bool failed = false;
    try {
        FilePickerRequest request;
        request.purpose = QStringLiteral("partner_avatar");
        request.title = QStringLiteral("选择头像图片");
        request.nameFilter = QStringLiteral("图片 (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)");
        const QStringList picked = pickFilesToOpen(this, request);
        if (picked.isEmpty())
            co_return;
        const QFileInfo file(picked.first());
        const QString suffix = file.suffix().toLower();
        // Checks the chosen name again, independent of the dialog's filter. Lowercasing lets "PNG"
        // pass; another suffix ends the flow without a message.
        if (suffix != u"jpg" && suffix != u"jpeg" && suffix != u"png")
            co_return;
        if (file.size() > kAvatarByteLimit) {
            SnackBar::show(this, QStringLiteral("图片大小不能超过 1MB"));
            co_return;
        }
        // Set only after the last early return, so a cancelled or rejected file never leaves the
        // picker busy.
        m_uploading = true;
        refresh();
        auto sending = uploadPartnerAvatar(file.absoluteFilePath());
        address = co_await sending;
        // A reply without an address counts as a failure, just like an exception.
        failed = !address;
    } catch (...) {
        Logger::error(QStringLiteral("Upload avatar failed: ") + describeException(std::current_exception()),
                      QStringLiteral("PartnerAvatarPicker"));
        failed = true;
    }
    if (!self)
        co_return;
    // Cleared before the callback, so a setState call made from it already draws the idle state.
    m_uploading = false;
    if (failed)
        SnackBar::show(this, QStringLiteral("头像上传失败，请重试"));
    else if (address && m_onChange)
        m_onChange(*address, true, *address);
    // Also covers failure, where no callback runs and the ring would otherwise keep showing.
    refresh();
}

void PartnerAvatarPicker::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The lambda stores the three raw pointers, so the fields must live as long as the picker can
// report a change.
PartnerAvatarPicker *addHostAvatarPicker(QBoxLayout *column, QWidget *parent, QString *avatar, bool *customAvatar,
                                         std::optional<QString> *uploaded, std::function<void()> redraw)
{
    auto *picker = new PartnerAvatarPicker(
        [avatar, customAvatar, uploaded, redraw](QString key, bool custom, std::optional<QString> address) {
            *avatar = key;
            *customAvatar = custom;
            // A preset tapped before any upload carries no address; the host's stored one is then
            // left alone.
            if (address)
                *uploaded = address;
            // Runs last, so the host redraws with all three values updated.
            redraw();
        },
        parent);
    // Starts hidden; showing it is left to the host.
    picker->hide();
    column->addWidget(picker);
    return picker;
}

} // namespace corvana

#include "moc_prompt_optimizer.cpp"
