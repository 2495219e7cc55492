/*
 * Shows one legal document as a page, turning a small line-based subset of Markdown into labels.
 * The constructor builds the frame and draws a busy ring, then a zero-delay timer starts load(),
 * which takes the text from the resources or the built-in fallback and has showBody() draw it. The
 * m_loading flag decides which of the two bodies showBody() draws, so it has to change before the
 * redraw. The document type picks the title, the resource name, the fallback text, the web
 * fragment and whether there is an agree button.
 */
#include "app/installation/legal/legal_document_page.h"

#include "app/account/account_settings.h"
#include "app/account/device_flow.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares a function, and inside a namespace that name would not match the one
// the resource code defines, so this wrapper stands outside corvana.
static void initLegalDocuments()
{
    Q_INIT_RESOURCE(legal_documents);
}

namespace corvana {

namespace {

// Shown when the resource cannot be opened. The text is laid out for renderLegalMarkdown: each
// "\n" ends an element, so a sentence wrapped over two lines would become two paragraphs.
const QString kBuiltInPrivacy = QStringLiteral(
    "# 隐私政策\n"
    "\n"
    "## 1. 数据收集\n"
    "我们只收集提供服务所需的数据：\n"
    "- 注册数据：邮箱地址、手机号\n"
    "- 使用数据：客户记录、跟进记录\n"
    "- 设备数据：设备标识\n"
    "\n"
    "## 2. 数据使用\n"
    "收集的数据用于：\n"
    "- 提供客户管理功能\n"
    "- 改进产品体验\n"
    "- 保障账号与数据安全\n"
    "\n"
    "## 3. 数据保护\n"
    "我们采取以下措施保护您的数据：\n"
    "- 加密存储\n"
    "- 访问控制\n"
    "- 定期安全审计\n"
    "\n"
    "## 4. 数据归属\n"
    "您创建的全部数据归您所有。\n"
    "\n"
    "## 5. 数据导出\n"
    "您可以随时导出自己的全部数据。\n"
    "\n"
    "## 6. 数据删除\n"
    "账号注销 30 天后，您的数据将被永久删除。\n");

const QString kBuiltInAgreement = QStringLiteral(
    "# 用户服务协议\n"
    "\n"
    "## 第七条 服务费用\n"
    "- 基础功能免费提供，增值功能按所选套餐计费\n"
    "- 费用标准以购买页面展示的价格为准\n"
    "\n"
    "## 第八条 套餐变更\n"
    "- 您可以随时升级套餐，差价按剩余天数折算\n"
    "- 降级在当前计费周期结束后生效\n"
    "\n"
    "## 第九条 退款\n"
    "- 购买后 7 天内未使用增值功能的，可申请全额退款\n"
    "- 已使用的服务期限不予退款\n"
    "\n"
    "## 第十条 服务中止\n"
    "- 欠费超过 30 天的账号将暂停增值功能，数据保留 90 天\n"
    "- 服务调整将提前 30 天通知\n");

StyledLabel *legalLine(const QString &text, int size, int weight, bool secondary = false)
{
    auto *label = new StyledLabel(text, [size, weight, secondary](const AppPalette &p) {
        return textStyle(size, weight, secondary ? p.textSecondary : p.textPrimary);
    });
    label->setWordWrap(true);
    // Plain text stops QLabel from guessing at rich text, so a tag inside a document shows as
    // typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString legalDocumentTitle(const QString &type)
{
    if (type == u"privacy")
        return QStringLiteral("隐私政策");
    if (type == u"terms")
        return QStringLiteral("服务条款");
    return QStringLiteral("用户服务协议");
}

QString builtInLegalText(const QString &type)
{
    return type == u"privacy" ? kBuiltInPrivacy : kBuiltInAgreement;
}

QWidget *renderLegalMarkdown(const QString &text, QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setObjectName(QStringLiteral("legalMarkdown"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        StyledLabel *element = nullptr;
        QString kind;
        // The space belongs to the mark: "## 1. x" fails this test and reaches the next one, while
        // "#x" ends up as a paragraph.
        if (line.startsWith(QStringLiteral("# "))) {
            element = legalLine(line.mid(2), 24, QFont::DemiBold);
            kind = QStringLiteral("h1");
        } else if (line.startsWith(QStringLiteral("## "))) {
            element = legalLine(line.mid(3), 18, QFont::DemiBold);
            kind = QStringLiteral("h2");
        } else if (line.size() >= 4 && line.startsWith(QStringLiteral("**")) && line.endsWith(QStringLiteral("**"))) {
            // The length test keeps the opening and closing stars apart: "***" both starts and
            // ends with "**" but has only 3 characters, so it becomes a paragraph. remove() drops
            // every pair in the line, also one in the middle.
            element = legalLine(QString(line).remove(QStringLiteral("**")), 15, QFont::Bold);
            kind = QStringLiteral("bold");
        } else if (line.startsWith(QStringLiteral("- "))) {
            element = legalLine(QStringLiteral("•  ") + line.mid(2), 15, QFont::Normal);
            element->setContentsMargins(12, 0, 0, 0);
            kind = QStringLiteral("bullet");
        } else if (!line.trimmed().isEmpty()) {
            // The line is shown untrimmed. One made of spaces alone leaves element null and is
            // skipped below.
            element = legalLine(line, 14, QFont::Normal);
            kind = QStringLiteral("paragraph");
        }
        if (!element)
            continue;
        element->setProperty("legalKind", kind);
        layout->addWidget(element);
    }
    return column;
}

void openLegalWebPage(const QString &type)
{
    const QString fragment = type == QStringLiteral("privacy") ? QStringLiteral("privacy") : QStringLiteral("terms");
    QUrl url(AccountSettings::webSiteUrl() + QStringLiteral("/legal"));
    url.setFragment(fragment);
    if (url.isValid())
        (void)openExternalUrl(url);
}

LegalDocumentPage::LegalDocumentPage(QString type, QWidget *parent)
    : QWidget(parent)
    , m_type(std::move(type))
{
    setObjectName(QStringLiteral("legalDocumentPage"));
    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(24, 16, 24, 24);
    auto *frame = new PageFrame(legalDocumentTitle(m_type), body, true);
    connect(frame, &PageFrame::backRequested, this, [] {
        if (Navigator *navigator = AppRouter::navigator())
            navigator->pop();
    });
    auto *web = new IconButton(Glyph::openInNew, 18, &AppPalette::textSecondary);
    web->setObjectName(QStringLiteral("legalWebAction"));
    web->setAccessibleName(QStringLiteral("在网页中打开"));
    web->setToolTip(QStringLiteral("在网页中打开"));
    // The tap handler keeps its own copy of the type, so it does not reach into the page.
    const QString shownType = m_type;
    web->setOnTap([shownType] { openLegalWebPage(shownType); });
    m_webAction = web;
    if (auto *row = qobject_cast<QHBoxLayout *>(frame->header()->layout()))
        row->addWidget(web);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    // m_loading is still true here, so this draws the busy ring that load() later replaces.
    showBody();
    QPointer<LegalDocumentPage> self(this);
    // Runs once control is back in the event loop, so the constructor returns before the document
    // is read. With the page as context object, the timer call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            auto loading = self->load();
            Q_UNUSED(loading);
        }
    });
}

QCoro::Task<> LegalDocumentPage::load()
{
    initLegalDocuments();
    // For "user" this is ":/assets/docs/user_agreement.md".
    QFile asset(QStringLiteral(":/assets/docs/") + m_type + QStringLiteral("_agreement.md"));
    // A type is never a path: only the document names are in the resources.
    const bool read = !m_type.contains(QLatin1Char('/')) && asset.open(QIODevice::ReadOnly);
    m_text = read ? QString::fromUtf8(asset.readAll()) : builtInLegalText(m_type);
    // Must be cleared before showBody(), which would otherwise draw the ring again.
    m_loading = false;
    showBody();
    co_return;
}

void LegalDocumentPage::showBody()
{
    // takeAt() gives up ownership of the layout item, so it is deleted here. Deleting the item
    // leaves its widget alone; that goes through deleteLater(), which waits for the event loop in
    // case the widget is still handling an event. An empty layout returns null and ends the loop.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old button goes away with the content just removed, so the pointer is reset at once.
    // agreeButton() is therefore null while loading and for types other than "user".
    m_agree = nullptr;
    if (m_loading) {
        m_body->addWidget(new BusyRing(28), 1, Qt::AlignCenter);
        return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(renderLegalMarkdown(m_text));
    if (m_type == u"user") {
        // Only this button passes a value to pop(); the frame's back button passes none.
        m_agree = new CorvanaButton(QStringLiteral("我已阅读并同意"), [] {
            if (Navigator *navigator = AppRouter::navigator())
                navigator->pop(true);
        }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
        m_agree->setObjectName(QStringLiteral("legalAgree"));
        column->addWidget(m_agree, 0, Qt::AlignLeft);
    }
    // Takes up the spare height, so a short document stays at the top of the card.
    column->addStretch();
    auto *card = new CorvanaCard(content);
    m_body->addWidget(seeThroughScrollArea(card), 1);
}

} // namespace corvana

#include "moc_legal_document_page.cpp"
