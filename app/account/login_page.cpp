#include "app/account/login_page.h"

#include "app/account/account_widgets.h"
#include "app/account/device_flow.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The backend's interval of zero or less would poll in a busy loop.
constexpr int kMinimumInterval = 1;

StyledLabel *styled(const QString &text, StyledLabel::StyleFn style, QWidget *parent)
{
    auto *label = new StyledLabel(text, std::move(style), parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

TextStyle cardTitleStyle(const AppPalette &p) { return textStyle(18, 600, p.textPrimary); }
TextStyle cardBodyStyle(const AppPalette &p) { return textStyle(13, 400, p.textSecondary); }
TextStyle messageStyle(const AppPalette &p) { return textStyle(13, 500, p.danger); }

} // namespace

QString authPageStateName(AuthPageState state)
{
    switch (state) {
    case AuthPageState::idle: return QStringLiteral("idle");
    case AuthPageState::requesting: return QStringLiteral("requesting");
    case AuthPageState::waiting: return QStringLiteral("waiting");
    case AuthPageState::success: return QStringLiteral("success");
    case AuthPageState::expired: return QStringLiteral("expired");
    case AuthPageState::denied: return QStringLiteral("denied");
    case AuthPageState::error: return QStringLiteral("error");
    }
    return {};
}

LoginPage::LoginPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("loginPage"));
    m_pollTimer = new QTimer(this);
    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(m_options.second);
    connect(m_tickTimer, &QTimer::timeout, this, &LoginPage::onTick);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (m_options.topStrip) {
        m_options.topStrip->setParent(this);
        outer->addWidget(m_options.topStrip);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget(scroll);
    column->setAutoFillBackground(false);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(24, 32, 24, 32);
    columnLayout->setSpacing(0);
    columnLayout->addStretch(1);

    QWidget *brand = nullptr;
    const QPixmap logo(QStringLiteral("assets/icons/brand_logo.png"));
    if (!logo.isNull()) {
        auto *image = new QLabel(column);
        image->setPixmap(logo.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        brand = image;
    } else {
        brand = new IconTile(Glyph::chip, 72, &AppPalette::accent, false, column);
    }
    columnLayout->addWidget(brand, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(20);
    columnLayout->addWidget(styled(QStringLiteral("澜序 Corvana"),
                                   [](const AppPalette &p) { return textStyle(28, 700, p.textPrimary); }, column));
    columnLayout->addSpacing(8);
    columnLayout->addWidget(styled(QStringLiteral("越用越懂你的 AI 销售助手"),
                                   [](const AppPalette &p) { return textStyle(14, 400, p.textSecondary); }, column));
    columnLayout->addSpacing(32);

    auto *cardContent = new QWidget(column);
    m_cardLayout = new QVBoxLayout(cardContent);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    auto *card = new CorvanaCard(cardContent, CorvanaCardVariant::defaultCard, {}, false, column);
    card->setInnerSpace(QMargins(28, 28, 28, 28));
    card->setFixedWidth(400);
    card->setObjectName(QStringLiteral("deviceFlowCard"));
    columnLayout->addWidget(card, 0, Qt::AlignHCenter);
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout();
    footer->setContentsMargins(16, 0, 16, 12);
    footer->addStretch(1);
    footer->addWidget(new StyledLabel(QStringLiteral("v1.5.21"),
                                      [](const AppPalette &p) { return textStyle(12, 400, p.textTertiary); }, this));
    outer->addLayout(footer);

    rebuildCard();
}

LoginPage::~LoginPage()
{
    // Closing the page ends the attempt: its timers and late answers.
    ++m_attempt;
}

bool LoginPage::isPollTimerActive() const
{
    return m_pollTimer->isActive();
}

bool LoginPage::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    return QWidget::event(event);
}

void LoginPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppPalette::of(this).background);
}

void LoginPage::setState(AuthPageState state, std::optional<QString> message)
{
    m_state = state;
    m_message = std::move(message);
    rebuildCard();
}

QCoro::Task<> LoginPage::startDeviceLogin()
{
    // A late approval is being stored: that sign-in wins.
    if (m_saving)
        co_return;
    QPointer self(this);
    const quint64 attempt = ++m_attempt;
    stopTimers();
    m_polling = false;
    m_waited = 0;
    m_shownLoginUrl.reset();
    m_urlCopied = false;
    setState(AuthPageState::requesting);
    try {
        const DeviceCode code = co_await requestDeviceCode();
        if (!self || attempt != m_attempt)
            co_return;
        m_deviceCode = code.deviceCode;
        m_expiresIn = code.expiresIn > 0 ? code.expiresIn : 600;
        m_interval = code.interval;
        // Without a browser (a desktop with no URL handler) the address is
        // shown for copying and the attempt waits all the same.
        if (openDeviceLoginPage(code.deviceCode)) {
            setState(AuthPageState::waiting);
        } else {
            m_shownLoginUrl = deviceLoginUrl(code.deviceCode);
            setState(AuthPageState::waiting, QStringLiteral("无法打开浏览器，请检查系统设置后重试"));
        }
        startDeviceLoginPolling();
    } catch (...) {
        Logger::error(QStringLiteral("Device Flow 启动失败"), {}, describeException(std::current_exception()));
        if (self && attempt == m_attempt)
            setState(AuthPageState::error, QStringLiteral("无法发起登录请求，请检查网络后重试"));
    }
}

void LoginPage::startDeviceLoginPolling()
{
    stopTimers();
    if (!m_deviceCode)
        return;
    const QString code = *m_deviceCode;
    const quint64 attempt = m_attempt;
    m_pollTimer->disconnect(this);
    m_pollTimer->setInterval(m_options.second * std::max(m_interval, kMinimumInterval));
    connect(m_pollTimer, &QTimer::timeout, this, [this, code, attempt] { pollDeviceLoginOnce(code, attempt); });
    m_pollTimer->start();
    m_tickTimer->start();
}

void LoginPage::stopTimers()
{
    m_pollTimer->stop();
    m_tickTimer->stop();
}

void LoginPage::onTick()
{
    if (m_state != AuthPageState::waiting)
        return;
    ++m_waited;
    if (m_waited < m_expiresIn) {
        if (m_waitingLabel)
            m_waitingLabel->setPlainText(waitingText());
        return;
    }
    stopTimers();
    setState(AuthPageState::expired, QStringLiteral("登录超时，请重新发起"));
}

QCoro::Task<> LoginPage::pollDeviceLoginOnce(QString deviceCode, quint64 attempt)
{
    if (m_polling || attempt != m_attempt)
        co_return;
    QPointer self(this);
    m_polling = true;
    const DeviceFlowPollResult result = co_await pollDeviceToken(deviceCode);
    // A closed page, or an attempt replaced by a new start: the answer is dropped.
    if (!self || attempt != m_attempt)
        co_return;
    m_polling = false;
    // Once the attempt stopped waiting ("取消", timed out) only an approval
    // still counts: the server has used the code up, so dropping it would
    // leave the user signed out.
    if (m_state != AuthPageState::waiting && !std::holds_alternative<DeviceFlowToken>(result))
        co_return;
    if (std::holds_alternative<DeviceFlowPending>(result))
        co_return;
    if (const auto *failure = std::get_if<DeviceFlowError>(&result)) {
        Logger::warning(QStringLiteral("Device Flow 轮询出错: ") + failure->message);
        co_return;
    }
    stopTimers();
    if (std::holds_alternative<DeviceFlowExpired>(result)) {
        setState(AuthPageState::expired, QStringLiteral("授权码已过期，请重新发起"));
        co_return;
    }
    if (std::holds_alternative<DeviceFlowDenied>(result)) {
        setState(AuthPageState::denied, QStringLiteral("授权被拒绝，请重新发起登录"));
        co_return;
    }
    m_saving = true;
    const bool saved = co_await saveDeviceFlowSession(std::get<DeviceFlowToken>(result));
    if (!self)
        co_return;
    m_saving = false;
    if (!saved) {
        setState(AuthPageState::error, kLoginSaveFailedText);
        co_return;
    }
    setState(AuthPageState::success);
    scheduleCompletion(attempt);
}

void LoginPage::scheduleCompletion(quint64 attempt)
{
    QTimer::singleShot(m_options.successDelay, this, [this, attempt] {
        if (attempt == m_attempt)
            complete();
    });
}

void LoginPage::complete()
{
    QPointer self(this);
    const bool couldClose = m_options.canClose && m_options.canClose();
    if (m_options.onLoginSuccess)
        m_options.onLoginSuccess();
    if (self && couldClose && m_options.canClose() && m_options.closeWithTrue)
        m_options.closeWithTrue();
}

void LoginPage::cancelDeviceLogin()
{
    // The session is being stored: the attempt has already succeeded.
    if (m_saving)
        return;
    // The attempt stays current: an approval already in flight is still taken.
    stopTimers();
    m_deviceCode.reset();
    m_shownLoginUrl.reset();
    m_waited = 0;
    setState(AuthPageState::idle);
}

void LoginPage::copyLoginUrl()
{
    if (!m_shownLoginUrl)
        return;
    QGuiApplication::clipboard()->setText(m_shownLoginUrl->toString(QUrl::FullyEncoded));
    m_urlCopied = true;
    rebuildCard();
}

QString LoginPage::waitingText() const
{
    return QStringLiteral("完成登录并确认授权后，桌面端将自动登录。\n等待中…（") + formatWaitingTime(m_waited)
        + QStringLiteral("）");
}

QStringList LoginPage::cardTexts() const
{
    QStringList texts;
    for (auto *label : m_cardBody->findChildren<StyledLabel *>())
        texts << label->plainText();
    for (auto *button : m_cardBody->findChildren<CorvanaButton *>())
        texts << button->label();
    return texts;
}

void LoginPage::addLoginUrl(QVBoxLayout *layout)
{
    auto *address = styled(m_shownLoginUrl->toString(QUrl::FullyEncoded),
                           [](const AppPalette &p) { return textStyle(12, 400, p.textPrimary); }, m_cardBody);
    address->setObjectName(QStringLiteral("loginUrl"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(address);
    auto *copy = new CorvanaButton(m_urlCopied ? QStringLiteral("已复制") : QStringLiteral("复制链接"),
                                   [this] { copyLoginUrl(); }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small,
                                   m_cardBody);
    copy->setAccessibleName(QStringLiteral("复制链接"));
    layout->addWidget(copy, 0, Qt::AlignHCenter);
}

void LoginPage::rebuildCard()
{
    if (m_cardBody)
        m_cardBody->deleteLater();
    m_cardBody = new QWidget();
    m_waitingLabel = nullptr;
    auto *layout = new QVBoxLayout(m_cardBody);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto addCentred = [layout](QWidget *w) { layout->addWidget(w, 0, Qt::AlignHCenter); };

    switch (m_state) {
    case AuthPageState::requesting:
        addCentred(new BusyRing(32, m_cardBody));
        layout->addWidget(styled(QStringLiteral("正在准备登录…"), cardBodyStyle, m_cardBody));
        break;
    case AuthPageState::waiting: {
        addCentred(new BusyRing(32, m_cardBody));
        layout->addWidget(styled(QStringLiteral("请在浏览器中完成登录"), cardTitleStyle, m_cardBody));
        m_waitingLabel = styled(waitingText(), cardBodyStyle, m_cardBody);
        layout->addWidget(m_waitingLabel);
        if (m_message)
            layout->addWidget(styled(*m_message, messageStyle, m_cardBody));
        if (m_shownLoginUrl)
            addLoginUrl(layout);
        layout->addSpacing(4);
        auto *cancel = new CorvanaButton(QStringLiteral("取消"), [this] { cancelDeviceLogin(); },
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, m_cardBody);
        cancel->setAccessibleName(QStringLiteral("取消"));
        layout->addWidget(cancel);
        break;
    }
    case AuthPageState::success:
        addCentred(new IconTile(Glyph::checkCircle, 48, &AppPalette::success, true, m_cardBody));
        layout->addWidget(styled(QStringLiteral("登录成功"), cardTitleStyle, m_cardBody));
        layout->addWidget(styled(QStringLiteral("正在进入澜序…"), cardBodyStyle, m_cardBody));
        break;
    case AuthPageState::idle:
    case AuthPageState::expired:
    case AuthPageState::denied:
    case AuthPageState::error: {
        addCentred(new IconTile(Glyph::lock, 48, &AppPalette::accent, true, m_cardBody));
        layout->addWidget(styled(QStringLiteral("登录你的账户"), cardTitleStyle, m_cardBody));
        layout->addWidget(styled(QStringLiteral("点击下方按钮，在浏览器中完成登录授权。澜序桌面端不会接触你的密码。"),
                                 cardBodyStyle, m_cardBody));
        if (m_message)
            layout->addWidget(styled(*m_message, messageStyle, m_cardBody));
        layout->addSpacing(4);
        auto *start = new CorvanaButton(QStringLiteral("使用浏览器登录"), [this] { startDeviceLogin(); },
                                        CorvanaButtonVariant::primary, CorvanaButtonSize::medium, m_cardBody);
        start->setIcon(glyphIcon(Glyph::externalLink));
        start->setAccessibleName(QStringLiteral("使用浏览器登录"));
        layout->addWidget(start);
        break;
    }
    }
    m_cardLayout->addWidget(m_cardBody);
    ThemeProvider::restyleTree(m_cardBody);
}

} // namespace corvana

#include "moc_login_page.cpp"
