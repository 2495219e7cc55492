#include "app/account/password_pages.h"

#include "app/account/password_api.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ForgotPassword");

// The centred card both pages draw their views on.
class PasswordCard : public QWidget
{
public:
    explicit PasswordCard(QWidget *parent)
        : QWidget(parent)
    {
        setFixedWidth(420);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(shape, palette.surface);
        p.setPen(QPen(palette.border, 1));
        p.drawPath(shape);
    }
};

// The page's background with the card in its middle; answers the card's column.
QVBoxLayout *centredCard(QWidget *page)
{
    page->setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *card = new PasswordCard(page);
    row->addWidget(card);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);
    return column;
}

// Empties the card; the kept fields only hide (their text stays).
void clearCard(QLayout *layout, const QSet<QWidget *> &keep)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            if (!keep.contains(w))
                w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearCard(inner, keep);
        }
        delete item;
    }
}

StyledLabel *titleLabel(const QString &text)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(22, 700, p.textPrimary); });
    label->setAlignment(Qt::AlignCenter);
    return label;
}

StyledLabel *lineLabel(const QString &text, bool centred = true)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::caption(p); });
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    return label;
}

// A note in the info, warning or error colour.
StyledLabel *noteLabel(const QString &text, QColor AppPalette::*role, const QString &name = {})
{
    auto *label = new StyledLabel(text, [role](const AppPalette &p) { return textStyle(13, 500, p.*role); });
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

FormTextField *makeField(const QString &hint, bool obscure = false)
{
    FormTextField::Options options;
    options.hint = hint;
    options.obscure = obscure;
    return new FormTextField(options);
}

// The new-password field with its show/hide button; `toggle` flips the page's flag and rebuilds it.
void addPasswordField(QVBoxLayout *card, FormTextField *field, bool hidden, std::function<void()> toggle)
{
    auto *eye = new TextButton(hidden ? QStringLiteral("显示") : QStringLiteral("隐藏"), std::move(toggle));
    eye->setLabelSize(12);
    field->setObscure(hidden);
    field->setSuffix(eye);
    card->addWidget(field);
    field->show();
}

void addButton(QVBoxLayout *card, CorvanaButton *button, const QString &name)
{
    button->setObjectName(name);
    card->addWidget(button);
}

} // namespace

std::optional<QString> validatePhone(const QString &trimmed)
{
    if (trimmed.isEmpty())
        return QStringLiteral("请输入手机号");
    static const QRegularExpression mainland(QStringLiteral("^1[3-9]\\d{9}$"));
    static const QRegularExpression international(QStringLiteral("^\\+\\d{7,15}$"));
    if (mainland.match(trimmed).hasMatch() || international.match(trimmed).hasMatch())
        return std::nullopt;
    return QStringLiteral("请输入有效的手机号（中国大陆 11 位，或 +国家码号码）");
}

ForgotPasswordPage::ForgotPasswordPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_email(makeField(QStringLiteral("请输入注册邮箱")))
    , m_phone(makeField(QStringLiteral("请输入注册手机号")))
    , m_code(makeField(QStringLiteral("验证码")))
    , m_password(makeField(QStringLiteral("新密码（至少8位）"), true))
{
    setObjectName(QStringLiteral("forgotPasswordPage"));
    m_card = centredCard(this);
    for (FormTextField *field : {m_email, m_phone, m_code, m_password})
        field->setParent(m_card->parentWidget());
    m_email->setObjectName(QStringLiteral("forgotEmail"));
    m_phone->setObjectName(QStringLiteral("forgotPhone"));
    m_code->setObjectName(QStringLiteral("forgotCode"));
    m_password->setObjectName(QStringLiteral("forgotPassword"));
    rebuild();
}

QString ForgotPasswordPage::codeButtonText() const
{
    return m_countdown < 1 ? QStringLiteral("获取验证码") : QString::number(m_countdown) + QStringLiteral("s");
}

void ForgotPasswordPage::setMode(int mode)
{
    m_mode = mode;
    m_errorText.reset();
    rebuild();
}

QCoro::Task<> ForgotPasswordPage::sendResetEmail()
{
    QPointer<ForgotPasswordPage> self(this);
    const QString address = m_email->text().trimmed();
    if (refuse(address.isEmpty() || !address.contains(QLatin1Char('@'))
                   ? std::optional<QString>(QStringLiteral("请输入有效的邮箱地址"))
                   : std::nullopt))
        co_return;
    begin(m_busy);
    auto sending = forgotPassword(address);
    const ResetMailOutcome outcome = co_await sending;
    if (!self)
        co_return;
    m_busy = false;
    if (outcome == ResetMailOutcome::answered) {
        // Worded alike for every answer: the page never tells whether the address has an account.
        m_emailSent = true;
        showSuccessToast(this, QStringLiteral("如果该邮箱已注册，重置邮件已发送。请查收邮箱。"),
                         {QStringLiteral("重置邮件已发送")});
    } else {
        m_errorText = QStringLiteral("发送重置邮件失败，请稍后重试");
    }
    rebuild();
}

QCoro::Task<> ForgotPasswordPage::sendCode()
{
    QPointer<ForgotPasswordPage> self(this);
    const QString phone = m_phone->text().trimmed();
    if (refuse(validatePhone(phone)))
        co_return;
    begin(m_sendingCode);
    auto sending = forgotPasswordByPhone(phone);
    const bool sent = co_await sending;
    if (!self)
        co_return;
    if (sent) {
        m_countdown = 60;
        startCountdown();
        showSuccessToast(this, QString(), {QStringLiteral("验证码已发送")});
    } else {
        m_errorText = QStringLiteral("发送验证码失败，请稍后重试");
    }
    m_sendingCode = false;
    rebuild();
}

bool ForgotPasswordPage::refuse(const std::optional<QString> &problem)
{
    if (!problem)
        return false;
    m_errorText = problem;
    rebuild();
    return true;
}

void ForgotPasswordPage::begin(bool &flag)
{
    flag = true;
    m_errorText.reset();
    rebuild();
}

void ForgotPasswordPage::startCountdown()
{
    QPointer<ForgotPasswordPage> self(this);
    // One-shot steps: a closed page simply never takes the next one.
    QTimer::singleShot(m_options.tick, this, [self] {
        if (!self || self->m_countdown <= 0)
            return;
        --self->m_countdown;
        self->rebuild();
        if (self->m_countdown > 0)
            self->startCountdown();
    });
}

QCoro::Task<> ForgotPasswordPage::resetByCode()
{
    QPointer<ForgotPasswordPage> self(this);
    const QString phone = m_phone->text().trimmed();
    const QString code = m_code->text().trimmed();
    const QString password = m_password->text();
    std::optional<QString> problem = validatePhone(phone);
    if (!problem && code.size() != 6)
        problem = QStringLiteral("请输入6位验证码");
    if (!problem && password.size() < 8)
        problem = QStringLiteral("新密码长度至少8位");
    if (refuse(problem))
        co_return;
    begin(m_busy);
    auto resetting = resetPasswordByCode(phone, code, password);
    const bool ok = co_await resetting;
    if (!self)
        co_return;
    m_busy = false;
    if (ok) {
        showSuccessToast(window(), QStringLiteral("请使用新密码登录"), {QStringLiteral("密码重置成功")});
        rebuild();
        if (m_options.onClose)
            m_options.onClose();
        co_return;
    }
    m_errorText = QStringLiteral("密码重置失败，请重试");
    rebuild();
}

void ForgotPasswordPage::rebuild()
{
    clearCard(m_card, {m_email, m_phone, m_code, m_password});
    QWidget *card = m_card->parentWidget();
    QPointer<ForgotPasswordPage> self(this);
    const auto run = [self](QCoro::Task<> (ForgotPasswordPage::*step)()) {
        return [self, step] {
            if (self) {
                auto running = (self->*step)();
                (void)running;
            }
        };
    };
    const auto close = [self] {
        if (self && self->m_options.onClose)
            self->m_options.onClose();
    };
    if (m_mode != 1 && m_emailSent) {
        m_card->addWidget(titleLabel(QStringLiteral("重置邮件已发送")));
        m_card->addWidget(lineLabel(QStringLiteral("如果该邮箱已注册，重置邮件已发送。请查收邮箱。")));
        m_card->addWidget(lineLabel(QStringLiteral("链接有效期24小时，请尽快完成操作。")));
        m_card->addWidget(noteLabel(QStringLiteral("如果没有收到邮件，请检查垃圾邮件文件夹。"), &AppPalette::warning));
        addButton(m_card, new CorvanaButton(QStringLiteral("返回登录"), close), QStringLiteral("forgotBack"));
        return;
    }
    m_card->addWidget(titleLabel(QStringLiteral("忘记密码")));
    m_card->addWidget(lineLabel(QStringLiteral("重置您的账户密码")));
    auto *tabs = new SegmentedTabs({QStringLiteral("邮箱重置"), QStringLiteral("手机号重置")}, m_mode, [self](int index) {
        if (self)
            self->setMode(index);
    });
    tabs->setObjectName(QStringLiteral("forgotTabs"));
    m_card->addWidget(tabs);
    const auto addError = [this] {
        if (m_errorText)
            m_card->addWidget(noteLabel(*m_errorText, &AppPalette::danger, QStringLiteral("forgotError")));
    };
    if (m_mode == 1) {
        m_card->addWidget(noteLabel(QStringLiteral("请输入您的注册手机号，验证后直接设置新密码。"), &AppPalette::info));
        m_card->addWidget(m_phone);
        m_phone->show();
        auto *codeRow = new QHBoxLayout;
        codeRow->addWidget(m_code, 1);
        m_code->show();
        auto *codeButton = new CorvanaButton(codeButtonText(),
                                             m_countdown < 1 && !m_sendingCode ? run(&ForgotPasswordPage::sendCode)
                                                                               : std::function<void()>(),
                                             CorvanaButtonVariant::secondary, CorvanaButtonSize::small, card);
        codeButton->setObjectName(QStringLiteral("forgotCodeButton"));
        codeButton->setLoading(m_sendingCode);
        codeRow->addWidget(codeButton);
        m_card->addLayout(codeRow);
        addPasswordField(m_card, m_password, m_passwordHidden, [self] {
            if (self) {
                self->m_passwordHidden = !self->m_passwordHidden;
                self->rebuild();
            }
        });
        addError();
        auto *reset = new CorvanaButton(QStringLiteral("重置密码"), run(&ForgotPasswordPage::resetByCode));
        reset->setLoading(m_busy);
        addButton(m_card, reset, QStringLiteral("forgotReset"));
    } else {
        m_card->addWidget(noteLabel(QStringLiteral("请输入您的注册邮箱，我们将发送密码重置链接到您的邮箱。"), &AppPalette::info));
        m_card->addWidget(m_email);
        m_email->show();
        addError();
        auto *send = new CorvanaButton(QStringLiteral("发送重置邮件"), run(&ForgotPasswordPage::sendResetEmail));
        send->setLoading(m_busy);
        addButton(m_card, send, QStringLiteral("forgotSend"));
    }
    auto *back = new TextButton(QStringLiteral("返回登录"), close);
    m_card->addWidget(back, 0, Qt::AlignHCenter);
}

ResetPasswordPage::ResetPasswordPage(QString token, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_token(std::move(token))
    , m_onClose(std::move(onClose))
    , m_password(makeField(QStringLiteral("请输入新密码（至少8位）"), true))
{
    setObjectName(QStringLiteral("resetPasswordPage"));
    m_card = centredCard(this);
    m_password->setParent(m_card->parentWidget());
    m_password->setObjectName(QStringLiteral("resetPassword"));
    rebuild();
    auto verifying = verifyToken();
    (void)verifying;
}

ResetPasswordPage::View ResetPasswordPage::view() const
{
    if (m_verifying)
        return View::checking;
    if (!m_tokenValid)
        return View::invalid;
    return m_done ? View::done : View::form;
}

QCoro::Task<> ResetPasswordPage::verifyToken()
{
    QPointer<ResetPasswordPage> self(this);
    m_verifying = true;
    m_errorText.reset();
    auto checking = verifyResetToken(m_token);
    const auto answer = co_await checking;
    if (!self)
        co_return;
    m_verifying = false;
    try {
        const bool valid = answer && answer->contains("valid") && answer->at("valid").is_boolean()
            && answer->at("valid").get<bool>();
        if (valid) {
            m_tokenValid = true;
            m_accountEmail = JsonReader(*answer).optText("email");
        } else {
            m_tokenValid = false;
            // A "message" key that is present but not text (null too) is a failed check.
            if (answer && answer->contains("message"))
                m_errorText = JsonReader(*answer).text("message");
            else
                m_errorText = QStringLiteral("链接已失效");
        }
    } catch (const std::exception &) {
        m_tokenValid = false;
        m_accountEmail.reset();
        m_errorText = QStringLiteral("链接验证失败，请重新申请重置");
    }
    rebuild();
}

QCoro::Task<> ResetPasswordPage::submitNewPassword()
{
    QPointer<ResetPasswordPage> self(this);
    const QString password = m_password->text();
    if (password.size() < 8) {
        m_errorText = QStringLiteral("密码长度至少8位");
        rebuild();
        co_return;
    }
    m_submitting = true;
    m_errorText.reset();
    rebuild();
    auto resetting = resetPassword(m_token, password);
    const bool ok = co_await resetting;
    if (!self)
        co_return;
    m_submitting = false;
    if (ok) {
        m_done = true;
        showSuccessToast(this, QStringLiteral("请使用新密码登录"), {QStringLiteral("密码重置成功")});
    } else {
        m_errorText = QStringLiteral("密码重置失败，请重试");
    }
    rebuild();
}

void ResetPasswordPage::rebuild()
{
    clearCard(m_card, {m_password});
    QPointer<ResetPasswordPage> self(this);
    const auto close = [self] {
        if (self && self->m_onClose)
            self->m_onClose();
    };
    switch (view()) {
    case View::checking:
        m_card->addWidget(lineLabel(QStringLiteral("正在验证重置链接...")));
        return;
    case View::invalid: {
        auto *title = titleLabel(m_errorText.value_or(QStringLiteral("重置链接已失效")));
        title->setObjectName(QStringLiteral("resetInvalidTitle"));
        m_card->addWidget(title);
        m_card->addWidget(lineLabel(QStringLiteral("链接可能已过期或已被使用。\n请重新申请密码重置。")));
        addButton(m_card, new CorvanaButton(QStringLiteral("返回登录"), close), QStringLiteral("resetBack"));
        return;
    }
    case View::done:
        m_card->addWidget(titleLabel(QStringLiteral("密码重置成功")));
        m_card->addWidget(lineLabel(QStringLiteral("请使用新密码登录您的账号")));
        addButton(m_card, new CorvanaButton(QStringLiteral("立即登录"), close), QStringLiteral("resetLogin"));
        return;
    case View::form:
        break;
    }
    m_card->addWidget(titleLabel(QStringLiteral("重置密码")));
    m_card->addWidget(lineLabel(QStringLiteral("设置新的账户密码")));
    if (m_accountEmail)
        m_card->addWidget(noteLabel(QStringLiteral("重置账号：") + *m_accountEmail, &AppPalette::info,
                                    QStringLiteral("resetAccount")));
    addPasswordField(m_card, m_password, m_passwordHidden, [self] {
        if (self) {
            self->m_passwordHidden = !self->m_passwordHidden;
            self->rebuild();
        }
    });
    m_card->addWidget(noteLabel(QStringLiteral("密码长度至少8位"), &AppPalette::textSecondary));
    if (m_errorText)
        m_card->addWidget(noteLabel(*m_errorText, &AppPalette::danger, QStringLiteral("resetError")));
    auto *submit = new CorvanaButton(QStringLiteral("重置密码"), [self] {
        if (self && !self->m_submitting) {
            auto submitting = self->submitNewPassword();
            (void)submitting;
        }
    });
    submit->setLoading(m_submitting);
    addButton(m_card, submit, QStringLiteral("resetSubmit"));
    m_card->addWidget(new TextButton(QStringLiteral("返回登录"), close), 0, Qt::AlignHCenter);
}

} // namespace corvana

#include "moc_password_pages.cpp"
