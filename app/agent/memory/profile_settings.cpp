/*
 * Builds the profile form from small spec tables, fills it from the device or the backend and
 * writes it back the same way. Each input is registered under its profile key, and textMember maps
 * that key to a UserProfile member, so filling and collecting are plain loops over two hashes. The
 * constructor builds the widgets and then starts load(). load() and save() are coroutines that
 * change the state flags and call showState(), which swaps the form against a spinner or an error
 * with a retry button. After a suspension they check that the widget still exists before touching
 * it.
 */
#include "app/agent/memory/profile_settings.h"

#include "app/agent/assets/asset_views.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <array>

namespace corvana {

namespace {

const QString kProfileTag = QStringLiteral("ProfileSettings");

// One text input. The key must be one that textMember knows; the label, help and placeholder are
// UTF-8 and get decoded when the field is built.
struct TextSpec
{
    const char *key;
    const char *label;
    const char *help;
    const char *placeholder;
    int limit;
    int lines;
};
// One dropdown. A pair holds the stored key first and then its text on screen, so a label can be
// reworded without touching saved profiles.
struct OptionSpec
{
    const char *key;
    const char *label;
    const char *hint;
    QList<QPair<QString, QString>> options;
};

const TextSpec displayName{"display_name", "怎么称呼你", "AI 在对话与生成内容中的称呼", "如：王工、李总", 20, 1};
const TextSpec industry{"industry", "所在行业", "让 AI 用你的行业术语、举更相关的例子", "如：工业设备、金融服务", 40, 1};
const TextSpec clientCalling{"client_calling", "客户怎么称呼你", "用于生成跟进话术、邮件落款的语境", "如：王工、小王", 20, 1};
const TextSpec extraNotes{"extra_notes", "其他偏好说明", "", "一句话，如：数字用万为单位、称呼客户用「您」", 200, 2};

// The list is built on the first call and the same object is returned afterwards; the other three
// option specs work alike.
const OptionSpec &roleSpec()
{
    static const OptionSpec spec{"role", "你的角色", "决定战报口径：个人贡献 or 团队管理",
                                 {{QStringLiteral("sales"), QStringLiteral("一线销售")},
                                  {QStringLiteral("manager"), QStringLiteral("销售管理")},
                                  {QStringLiteral("presales"), QStringLiteral("售前顾问")},
                                  {QStringLiteral("founder"), QStringLiteral("创始人·老板")},
                                  {QStringLiteral("other"), QStringLiteral("其他")}}};
    return spec;
}
const OptionSpec &teamSpec()
{
    static const OptionSpec spec{"team_size", "团队规模", "影响战报与漏斗分析的粒度",
                                 {{QStringLiteral("solo"), QStringLiteral("1 人")},
                                  {QStringLiteral("small"), QStringLiteral("2-10 人")},
                                  {QStringLiteral("medium"), QStringLiteral("11-50 人")},
                                  {QStringLiteral("large"), QStringLiteral("50 人以上")}}};
    return spec;
}
const OptionSpec &detailSpec()
{
    static const OptionSpec spec{"report_detail", "战报与总结详略", "生成战报/周报/复盘的默认详略",
                                 {{QStringLiteral("brief"), QStringLiteral("简洁直给")},
                                  {QStringLiteral("standard"), QStringLiteral("标准")},
                                  {QStringLiteral("detailed"), QStringLiteral("详尽带分析")}}};
    return spec;
}
const OptionSpec &toneSpec()
{
    static const OptionSpec spec{"tone", "语气", "生成文案与话术的语气基线",
                                 {{QStringLiteral("formal"), QStringLiteral("正式稳重")},
                                  {QStringLiteral("natural"), QStringLiteral("自然亲和")}}};
    return spec;
}

// Maps a form key to the member it edits, for reading and writing alike. Whatever matches no
// branch ends at tone, so a new key needs its own branch here or it would share tone's value.
std::optional<QString> UserProfile::*textMember(const QString &key)
{
    if (key == u"display_name")
        return &UserProfile::displayName;
    if (key == u"industry")
        return &UserProfile::industry;
    if (key == u"client_calling")
        return &UserProfile::clientCalling;
    if (key == u"extra_notes")
        return &UserProfile::extraNotes;
    if (key == u"role")
        return &UserProfile::role;
    if (key == u"team_size")
        return &UserProfile::teamSize;
    if (key == u"report_detail")
        return &UserProfile::reportDetail;
    return &UserProfile::tone;
}

// Stays silent when the widget is null or not visible, so a save that ends after the form was
// hidden raises no toast.
void profileToast(QWidget *w, const QString &text, CorvanaToastType type)
{
    if (!w || !w->isVisible())
        return;
    ToastOptions options;
    options.type = type;
    if (type == CorvanaToastType::success)
        options.description = QStringLiteral("我的画像");
    showToast(w, text, options);
}

} // namespace

// The order of construction matters: showState() dereferences the form view, the state view and
// the save button, so all three must exist before it or load() runs.
ProfileSettings::ProfileSettings(bool standalone, QWidget *parent)
    : QWidget(parent)
    , m_standalone(standalone)
{
    setObjectName(QStringLiteral("ProfileSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to centreRow further down makes it a child of centre.
    m_form = new QWidget;
    m_form->setMaximumWidth(560);
    m_column = new QVBoxLayout(m_form);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(IconButton::mark(Glyph::person, 20, &AppPalette::accent, m_form));
    header->addWidget(assetText(QStringLiteral("让 AI 更懂你"), 16, 600, AssetTone::primary, m_form));
    if (isLocalDataMode())
        header->addWidget(assetPill(QStringLiteral("本机画像 · 不上云"), AssetTone::info, 0.12, m_form));
    header->addStretch();
    m_column->addLayout(header);

    const auto addText = [this](QVBoxLayout *into, QWidget *parentWidget, const TextSpec &spec) {
        FormTextField::Options o;
        o.label = QString::fromUtf8(spec.label);
        o.helpText = QString::fromUtf8(spec.help);
        o.hint = QString::fromUtf8(spec.placeholder);
        o.maxLength = spec.limit;
        o.maxLines = spec.lines;
        // Only the notes field reserves extra height: 2 lines give a minimum of 2, 1 line gives 0.
        o.minLines = spec.lines > 1 ? 2 : 0;
        auto *f = new FormTextField(o, parentWidget);
        f->setAccessibleName(o.label);
        // fillFields and collect walk this hash, so an input left out of it would be neither
        // filled nor saved.
        m_fields.insert(QString::fromLatin1(spec.key), f);
        into->addWidget(f);
    };
    const auto addOption = [this](QVBoxLayout *into, QWidget *parentWidget, const OptionSpec &spec) {
        into->addWidget(assetText(QString::fromUtf8(spec.label), 13, 500, AssetTone::secondary, parentWidget));
        FormDropdown::Options o;
        QHash<QString, QString> labels;
        for (const auto &[key, label] : spec.options) {
            o.items << key;
            labels.insert(key, label);
        }
        // The map is captured by value because the callback outlives this call. A stored key
        // without a label is shown as the key itself.
        o.labelOf = [labels](const QVariant &v) { return labels.value(v.toString(), v.toString()); };
        o.placeholder = QStringLiteral("未设置");
        o.clearable = true;
        auto *d = new FormDropdown(o, parentWidget);
        // The dropdown only reports a pick; the form keeps the choice.
        connect(d, &FormDropdown::changed, d, [d](const QVariant &value) { d->setValue(value); });
        d->setAccessibleName(QString::fromUtf8(spec.label));
        m_options.insert(QString::fromLatin1(spec.key), d);
        into->addWidget(d);
        into->addWidget(assetText(QString::fromUtf8(spec.hint), 11, 400, AssetTone::muted, parentWidget));
    };
    // Adds an empty titled card to the form at once and returns its body and layout for the caller
    // to fill, so the order of these calls is the order on screen.
    const auto card = [this](const QString &title) {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(assetText(title, 14, 600, AssetTone::secondary, body));
        m_column->addWidget(new CorvanaCard(body, CorvanaCardVariant::defaultCard, {}, false, m_form));
        return std::pair{body, column};
    };
    {
        auto [body, column] = card(QStringLiteral("基本资料"));
        addText(column, body, displayName);
        addOption(column, body, roleSpec());
        addText(column, body, industry);
        addText(column, body, clientCalling);
        addOption(column, body, teamSpec());
    }
    {
        auto [body, column] = card(QStringLiteral("沟通偏好"));
        addOption(column, body, detailSpec());
        addOption(column, body, toneSpec());
        addText(column, body, extraNotes);
    }
    // Guarded pointer for the save callback, which does nothing once the form has been destroyed.
    QPointer<ProfileSettings> self(this);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_saveButton = new CorvanaButton(QStringLiteral("保存"), [self] {
        if (!self)
            return;
        // The coroutine starts at the call and runs on after the task object is dropped; its
        // outcome reaches the user through showState() and a toast.
        auto saving = self->save();
        Q_UNUSED(saving);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium, m_form);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(new CorvanaButton(QStringLiteral("管理 AI 提取的记忆"), [] {
        auto pushing = AppRouter::pushNamed(QStringLiteral("/memory-settings"));
        Q_UNUSED(pushing);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, m_form));
    buttons->addStretch();
    m_column->addLayout(buttons);
    m_column->addWidget(assetText(
        QStringLiteral("画像只用于让 AI 更懂你（称呼、语气、详略等），不用于任何分析或对外展示；与 AI 从对话中提取的长期记忆冲突时，以本页设置为准。"),
        11, 400, AssetTone::muted, m_form));
    m_column->addStretch();

    auto *centre = new QWidget;
    auto *centreRow = new QHBoxLayout(centre);
    // On its own page the form gets 24 px at the sides and 16 px above; embedded, only the 16 px
    // below remain.
    centreRow->setContentsMargins(m_standalone ? 24 : 0, m_standalone ? 16 : 0, m_standalone ? 24 : 0, 16);
    centreRow->addStretch();
    // The form takes the width first, up to its 560 px maximum; the two stretches then share the
    // rest and centre it.
    centreRow->addWidget(m_form, 1);
    centreRow->addStretch();
    m_formView = m_standalone ? assetScroll(centre, this) : centre;
    outer->addWidget(m_formView, 1);

    // Shares the space with the form view; showState() shows one of the two at a time.
    m_stateView = new QWidget(this);
    outer->addWidget(m_stateView, 1);
    // Already shows the spinner, since m_loading starts out true.
    showState();
    // Runs up to its first suspension before the constructor goes on; in local data mode there is
    // none, so the form is filled by then.
    auto loading = load();
    Q_UNUSED(loading);
}

// Null for a key that has no text input, option keys such as "role" included.
FormTextField *ProfileSettings::field(const QString &key) const
{
    return m_fields.value(key);
}

FormDropdown *ProfileSettings::option(const QString &key) const
{
    return m_options.value(key);
}

// Brings the widgets in line with the loading, error and saving flags, so it has to be called
// after a change to any of them. The contents of the state view are rebuilt from scratch each
// time.
void ProfileSettings::showState()
{
    m_formView->setVisible(!m_loading && !m_error);
    // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, hence the loop that follows.
    delete m_stateView->layout();
    // Deleted later, not now: a click on the retry button gets here through load() while that
    // button's own callback is still running.
    for (QWidget *child : m_stateView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    m_stateView->setVisible(m_loading || m_error);
    auto *column = new QVBoxLayout(m_stateView);
    if (m_loading) {
        column->addWidget(new BusyRing(24, m_stateView), 1, Qt::AlignCenter);
    } else if (m_error) {
        column->addStretch();
        column->addWidget(assetText(*m_error, 13, 400, AssetTone::secondary, m_stateView), 0, Qt::AlignHCenter);
        QPointer<ProfileSettings> self(this);
        column->addWidget(new CorvanaButton(QStringLiteral("重试"), [self] {
            if (!self)
                return;
            auto loading = self->load();
            Q_UNUSED(loading);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_stateView), 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_saveButton->setLabel(m_saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    // Only the button is locked; the fields stay editable while a save is running.
    m_saveButton->setEnabled(!m_saving);
}

// Overwrites every registered input, so an absent member clears its own: a text becomes empty and
// a dropdown gets an invalid value, which stands for unset.
void ProfileSettings::fillFields(const UserProfile &profile)
{
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        it.value()->setText((profile.*textMember(it.key())).value_or(QString()));
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it) {
        const std::optional<QString> value = profile.*textMember(it.key());
        it.value()->setValue(value ? QVariant(*value) : QVariant());
    }
}

// Reads the inputs back into a profile. Trimmed, "  王工 " becomes "王工" and a blank field becomes
// absent; untrimmed, an empty field stays an empty string. The local save can pass raw text
// because saveLocal normalises it, while the backend save sends the result as it is.
UserProfile ProfileSettings::collect(bool trimmed) const
{
    UserProfile p;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString text = it.value()->text();
        p.*textMember(it.key()) = trimmed ? trimToNull(text) : std::optional<QString>(text);
    }
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it) {
        const QVariant value = it.value()->value();
        p.*textMember(it.key()) = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    return p;
}

// Reads the profile again and replaces what is in the form. On a backend failure the error takes
// the form's place and the inputs keep their old contents.
QCoro::Task<> ProfileSettings::load()
{
    QPointer<ProfileSettings> self(this);
    m_loading = true;
    m_error.reset();
    showState();
    // This path has no suspension, so it needs no check of self.
    if (isLocalDataMode()) {
        fillFields(UserProfile::load());
        m_loading = false;
        showState();
        co_return;
    }
    // The answer may come after the form was closed, so no member may be touched between here and
    // the check of self.
    const std::optional<UserProfile> profile = co_await ProfileApi::get();
    if (!self)
        co_return;
    if (!profile)
        m_error = QStringLiteral("加载失败，请重试");
    else
        fillFields(*profile);
    m_loading = false;
    showState();
}

// Saves the form as it stands at the call and reports by toast. A call during a running save
// returns at once.
QCoro::Task<> ProfileSettings::save()
{
    if (m_saving)
        co_return;
    QPointer<ProfileSettings> self(this);
    m_saving = true;
    showState();
    // A local save reports failure by throwing, the backend call by an empty result; both end in
    // the same message.
    try {
        if (isLocalDataMode()) {
            UserProfile::saveLocal(collect(false));
            profileToast(this, QStringLiteral("画像已保存"), CorvanaToastType::success);
        } else {
            // collect runs before the suspension, so edits made while waiting are not part of this
            // save. The returned profile only decides the toast and is not put back into the form.
            const std::optional<UserProfile> saved = co_await ProfileApi::save(collect(true));
            if (!self)
                co_return;
            profileToast(this, saved ? QStringLiteral("画像已保存") : QStringLiteral("保存失败，请重试"),
                    saved ? CorvanaToastType::success : CorvanaToastType::error);
        }
    } catch (...) {
        // Logged even when the form is gone, since nothing in this line touches the object.
        Logger::error(QStringLiteral("画像保存失败"), kProfileTag, describeException(std::current_exception()));
        if (self)
            profileToast(this, QStringLiteral("保存失败，请重试"), CorvanaToastType::error);
    }
    if (!self)
        co_return;
    // Reached after a failure too, so the button is released for another try.
    m_saving = false;
    showState();
}

// The parameter is ignored. The navigator is looked up when the page is built and held weakly, so
// the back action does nothing once it is gone.
QWidget *buildProfileSettingsPage(QWidget *)
{
    auto *form = new ProfileSettings(true);
    QPointer<Navigator> navigator = AppRouter::navigator();
    return new PageFrame(QStringLiteral("我的画像"), form, true, [navigator] {
        if (navigator)
            navigator->pop({});
    });
}

} // namespace corvana

#include "moc_profile_settings.cpp"
