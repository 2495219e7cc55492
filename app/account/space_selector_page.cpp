#include "app/account/space_selector_page.h"

#include "app/account/account_widgets.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kSelectorTag = QStringLiteral("SpaceSelector");

// The 64 × 64 rounded box of the loading view.
class LoadingBox : public QWidget
{
public:
    explicit LoadingBox(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(64, 64);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(new BusyRing(32, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppPalette::of(this).surfaceRaised);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

StyledLabel *label(const QString &text, StyledLabel::StyleFn style, QWidget *parent)
{
    auto *l = new StyledLabel(text, std::move(style), parent);
    l->setWordWrap(true);
    return l;
}

TextStyle headingStyle(const AppPalette &p) { return textStyle(16, 600, p.textPrimary); }
TextStyle bodyStyle(const AppPalette &p) { return textStyle(13, 400, p.textSecondary); }

QWidget *legendLine(Glyph icon, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new IconTile(icon, 24, &AppPalette::textSecondary, false, row));
    layout->addWidget(label(text, bodyStyle, row), 1);
    return row;
}

} // namespace

SpaceSelectorPage::SpaceSelectorPage(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("spaceSelectorPage"));
    auto *body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    const bool showBack = !m_options.forced;
    std::function<void()> back;
    if (showBack)
        back = [this] {
            if (m_options.onBack)
                m_options.onBack();
        };
    m_frame = new PageFrame(QStringLiteral("选择工作空间"), body, showBack, back, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_options.topStrip) {
        m_options.topStrip->setParent(this);
        layout->addWidget(m_options.topStrip);
    }
    layout->addWidget(m_frame);
    render();
    if (m_options.loadOnStart)
        QTimer::singleShot(0, this, [this] { loadSpaces(); });
}

bool SpaceSelectorPage::event(QEvent *event)
{
    if (isThemeEvent(event))
        update();
    return QWidget::event(event);
}

void SpaceSelectorPage::paintEvent(QPaintEvent *)
{
    // Behind the title strip: one surface with the frame's header.
    QPainter(this).fillRect(rect(), AppPalette::of(this).surface);
}

int SpaceSelectorPage::headerHeight() const
{
    return headerBottomOf(m_frame->header(), this);
}

QStringList SpaceSelectorPage::groupTitles() const
{
    return m_groupTitles;
}

void SpaceSelectorPage::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_options.onSelected)
        m_options.onSelected();
}

QCoro::Task<> SpaceSelectorPage::loadSpaces()
{
    QPointer self(this);
    m_loading = true;
    m_errorText.reset();
    render();
    try {
        auto answer = co_await fetchMySpaces();
        if (!self || m_closed)
            co_return;
        if (!answer) {
            if (m_retryCount < 1) {
                ++m_retryCount;
                Logger::warning(QStringLiteral("获取空间列表返回null，自动重试一次（第 ") + QString::number(m_retryCount)
                                    + QStringLiteral(" 次）"),
                                kSelectorTag);
                scheduleRetry();
                co_return;
            }
            m_errorText = QStringLiteral("无法获取空间列表，请检查登录状态后重试");
            m_loading = false;
            Logger::warning(QStringLiteral("获取空间列表返回null"), kSelectorTag);
            render();
            co_return;
        }
        m_retryCount = 0;
        m_spaces = answer->spaces;
        Logger::info(QStringLiteral("成功获取 ") + QString::number(m_spaces.size()) + QStringLiteral(" 个空间"), kSelectorTag);
        if (m_spaces.size() == 1 && !m_options.forced) {
            Logger::debug(QStringLiteral("非强制模式：只有一个空间，自动选择: ") + m_spaces.first().tenantName);
            co_await autoSelectSpace(m_spaces.first());
            co_return;
        }
        if (m_spaces.size() == 1)
            Logger::debug(QStringLiteral("强制模式：只有一个空间，仍需用户确认: ") + m_spaces.first().tenantName);
        m_loading = false;
        render();
    } catch (...) {
        Logger::error(QStringLiteral("获取空间列表异常"), kSelectorTag, describeException(std::current_exception()));
        if (!self || m_closed)
            co_return;
        if (m_retryCount < 1) {
            ++m_retryCount;
            Logger::warning(QStringLiteral("空间列表拉取失败，自动重试一次（第 ") + QString::number(m_retryCount)
                                + QStringLiteral(" 次）"),
                            kSelectorTag);
            scheduleRetry();
            co_return;
        }
        m_errorText = QStringLiteral("加载失败，请稍后重试");
        m_loading = false;
        Logger::error(QStringLiteral("加载空间列表失败"), kSelectorTag, describeException(std::current_exception()));
        render();
    }
}

void SpaceSelectorPage::scheduleRetry()
{
    QTimer::singleShot(m_options.retryDelay, this, [this] {
        if (!m_closed)
            loadSpaces();
    });
}

QCoro::Task<> SpaceSelectorPage::autoSelectSpace(Space space)
{
    QPointer self(this);
    m_switching = true;
    if (space.isCurrent) {
        close();
        co_return;
    }
    Logger::debug(QStringLiteral("自动切换到空间: ") + space.tenantId);
    try {
        const auto result = co_await switchSpace(space.tenantId);
        if (!result || !result->success) {
            Logger::error(QStringLiteral("自动切换失败: ") + (result ? result->message : std::nullopt).value_or(QStringLiteral("null")),
                          kSelectorTag);
            if (!self || m_closed)
                co_return;
            m_spaces = {space};
            m_errorText = QStringLiteral("自动切换失败，请手动选择");
            m_switching = false;
            m_loading = false;
            render();
            co_return;
        }
        Logger::info(QStringLiteral("自动切换空间成功"), kSelectorTag);
        if (self)
            close();
    } catch (...) {
        Logger::error(QStringLiteral("自动切换异常"), kSelectorTag, describeException(std::current_exception()));
        if (!self || m_closed)
            co_return;
        m_spaces = {space};
        m_errorText = QStringLiteral("自动切换失败");
        m_switching = false;
        m_loading = false;
        render();
    }
}

QCoro::Task<> SpaceSelectorPage::selectSpace(int index)
{
    if (m_switching || m_closed || index < 0 || index >= m_spaces.size())
        co_return;
    QPointer self(this);
    const Space space = m_spaces.at(index);
    if (space.isCurrent) {
        if (!m_options.forced) {
            TitleOption title;
            title.title = QStringLiteral("已是当前空间");
            showInfoToast(this, space.tenantName + QStringLiteral(" 是当前工作空间"), title);
            co_return;
        }
        co_await confirmCurrentSpace(space);
        co_return;
    }
    m_switching = true;
    render();
    try {
        const auto result = co_await switchSpace(space.tenantId);
        if (!self || m_closed)
            co_return;
        m_switching = false;
        if (!result || !result->success) {
            ErrorToastOptions options;
            options.title = QStringLiteral("切换失败");
            render();
            showErrorToast(this, (result ? result->message : std::nullopt).value_or(QStringLiteral("未知错误")), options);
            co_return;
        }
        for (auto &entry : m_spaces)
            entry.isCurrent = entry.tenantId == space.tenantId;
        render();
        // From the main window the switch flow announces it, below the title strip.
        if (m_options.forced) {
            TitleOption title;
            title.title = QStringLiteral("空间切换成功");
            showSuccessToast(this, QStringLiteral("已切换到 ") + space.tenantName, title);
        }
        close();
    } catch (...) {
        if (!self || m_closed)
            co_return;
        m_switching = false;
        render();
        ErrorToastOptions options;
        options.title = QStringLiteral("切换失败");
        showErrorToast(this, QStringLiteral("网络错误，请检查连接后重试"), options);
    }
}

QCoro::Task<> SpaceSelectorPage::confirmCurrentSpace(Space space)
{
    QPointer self(this);
    Logger::debug(QStringLiteral("强制模式：确认当前空间 ") + space.tenantName);
    try {
        co_await saveSpaceWithoutSwitch(space.ownershipType, space.tenantName);
        if (self)
            close();
    } catch (...) {
        Logger::error(QStringLiteral("强制模式保存空间信息失败"), kSelectorTag, describeException(std::current_exception()));
        if (!self || m_closed)
            co_return;
        ErrorToastOptions options;
        options.title = QStringLiteral("操作失败");
        showErrorToastFor(this, QStringLiteral("保存空间信息失败，请重试"), options);
    }
}

void SpaceSelectorPage::render()
{
    if (m_content)
        m_content->deleteLater();
    m_groupTitles.clear();
    if (m_loading)
        m_content = buildLoading();
    else if (m_errorText) {
        std::function<void()> report;
        if (m_options.onReport)
            report = [this] { m_options.onReport(QStringLiteral("空间选择"), m_errorText.value_or(QString())); };
        m_content = new ErrorCard(QStringLiteral("加载失败"), *m_errorText, [this] { loadSpaces(); }, report);
    } else if (m_spaces.isEmpty())
        m_content = buildEmpty();
    else
        m_content = buildList();
    m_bodyLayout->addWidget(m_content);
    ThemeProvider::restyleTree(m_content);
}

QWidget *SpaceSelectorPage::buildLoading()
{
    auto *view = new QWidget();
    auto *layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(new LoadingBox(view), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *text = label(QStringLiteral("正在加载空间..."), bodyStyle, view);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addStretch(1);
    return view;
}

QWidget *SpaceSelectorPage::buildEmpty()
{
    QString description = QStringLiteral("您还没有加入任何空间");
    if (m_options.forced)
        description += QStringLiteral("\n请联系管理员或重新注册");
    auto *view = new QWidget();
    auto *layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(new EmptyState(glyphIcon(Glyph::folderOff), QStringLiteral("暂无空间"), description,
                                     QStringLiteral("重新加载"), [this] { loadSpaces(); }, view));
    layout->addStretch(1);
    return view;
}

QWidget *SpaceSelectorPage::buildList()
{
    auto *scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget(scroll);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 24, 32, 32);
    layout->setSpacing(12);

    auto *intro = new QWidget(column);
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(0, 0, 0, 0);
    introLayout->setSpacing(8);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(new IconTile(m_options.forced ? Glyph::login : Glyph::infoOutline, 28, &AppPalette::accent,
                                     false, intro));
    titleRow->addWidget(label(m_options.forced ? QStringLiteral("请选择工作空间") : QStringLiteral("选择工作空间"),
                              headingStyle, intro),
                        1);
    introLayout->addLayout(titleRow);
    introLayout->addWidget(label(m_options.forced ? QStringLiteral("登录成功！请选择一个工作空间以继续使用应用：")
                                                  : QStringLiteral("您可能拥有多个空间："),
                                 bodyStyle, intro));
    introLayout->addWidget(legendLine(Glyph::person, QStringLiteral("个人空间 - 您的私有数据空间"), intro));
    introLayout->addWidget(legendLine(Glyph::company, QStringLiteral("企业空间 - 与团队协作共享数据"), intro));
    auto *introCard = new CorvanaCard(intro, CorvanaCardVariant::defaultCard, {}, false, column);
    introCard->setInnerSpace(QMargins(20, 16, 20, 16));
    layout->addWidget(introCard);

    auto *refresh = new CorvanaButton(QStringLiteral("刷新列表"), [this] { loadSpaces(); }, CorvanaButtonVariant::secondary,
                                      CorvanaButtonSize::small, column);
    refresh->setIcon(glyphIcon(Glyph::refresh));
    layout->addWidget(refresh, 0, Qt::AlignLeft);

    const auto addGroup = [&](bool owned, const QString &title, const QString &caption) {
        QList<int> members;
        for (int i = 0; i < m_spaces.size(); ++i)
            if (m_spaces.at(i).isOwner == owned)
                members.append(i);
        if (members.isEmpty())
            return;
        m_groupTitles << title;
        layout->addSpacing(8);
        layout->addWidget(label(title, headingStyle, column));
        layout->addWidget(label(caption, [](const AppPalette &p) { return AppTextStyles::caption(p); }, column));
        for (int index : members)
            layout->addWidget(buildCard(index));
    };
    addGroup(true, QStringLiteral("我的空间"), QStringLiteral("您创建的空间"));
    addGroup(false, QStringLiteral("加入的空间"), QStringLiteral("他人创建的空间"));
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

QWidget *SpaceSelectorPage::buildCard(int index)
{
    const Space &space = m_spaces.at(index);
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconTile(space.isPersonal ? Glyph::person : Glyph::company, 48,
                                space.isPersonal ? &AppPalette::accent : &AppPalette::violet, false, content));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(6);
    texts->addWidget(label(space.tenantName, [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); }, content));
    auto *chips = new QHBoxLayout();
    chips->setSpacing(6);
    chips->addWidget(new StatusBadge(spaceKindLabel(space.ownershipType),
                                     space.isPersonal ? CorvanaBadgeType::info : CorvanaBadgeType::neutral,
                                     CorvanaBadgeVariant::subtle, content));
    chips->addWidget(new StatusBadge(spaceRoleLabel(space.role), CorvanaBadgeType::neutral, CorvanaBadgeVariant::subtle,
                                     content));
    chips->addStretch(1);
    texts->addLayout(chips);
    row->addLayout(texts, 1);
    if (m_switching && !space.isCurrent) {
        row->addWidget(new BusyRing(20, content));
    } else if (!space.isCurrent || m_options.forced) {
        auto *button = new CorvanaButton(m_options.forced ? QStringLiteral("进入此空间") : QStringLiteral("切换"),
                                         [this, index] { selectSpace(index); }, CorvanaButtonVariant::primary,
                                         CorvanaButtonSize::small, content);
        button->setIcon(glyphIcon(Glyph::arrowForward));
        button->setAccessibleName(space.tenantName);
        row->addWidget(button);
    } else {
        row->addWidget(new StatusBadge(QStringLiteral("当前空间"), CorvanaBadgeType::success, CorvanaBadgeVariant::subtle,
                                       content));
    }
    std::function<void()> onTap;
    if (!m_switching)
        onTap = [this, index] { selectSpace(index); };
    auto *card = new CorvanaCard(content, CorvanaCardVariant::interactive, onTap, space.isCurrent);
    card->setInnerSpace(QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("spaceCard_") + space.tenantId);
    return card;
}

} // namespace corvana

#include "moc_space_selector_page.cpp"
