/*
 * Builds the settings card with version, update check, feedback mail and legal texts, and holds
 * the actions behind its rows. Most rows are built once in the constructor, while the update row
 * sits in a layout of its own and is rebuilt whenever the checking flag flips. A tap on it starts
 * a coroutine that raises the flag, awaits the check found in the shell registry, lowers the flag
 * and reports by toast. That flag is also what keeps a second check from starting, so it must be
 * raised before the first suspension.
 */
#include "app/settings/about_card.h"

#include "app/account/account_settings.h"
#include "app/account/device_flow.h"
#include "app/core/app_version.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/settings/settings_widgets.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QSplitter>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

static void initLicenceResource()
{
    // The macro declares a function in the scope where it stands, so this wrapper has to stay
    // outside namespace corvana, or the symbol would not be found when linking.
    Q_INIT_RESOURCE(licences);
}

namespace corvana {

QCoro::Task<> checkForUpdateManually(AboutCard *card)
{
    if (!card || card->isChecking())
        co_return;
    // The card can be destroyed while the check is awaited, so after the co_await it is reached
    // through this guard and not through the raw pointer.
    QPointer<AboutCard> guard(card);
    card->setChecking(true);
    // Starting from failed means that an unset slot ends in the error toast, just like a check
    // that could not finish.
    ManualCheckResult result = ManualCheckResult::failed;
    if (const auto check = ShellRegistry::instance().slot<AreaSlot::manualUpdateCheck>()) {
        auto checking = check(card);
        result = co_await checking;
    }
    if (!guard)
        co_return;
    // Lowered before the visibility test, so a card hidden in the meantime still gets its normal
    // row back.
    guard->setChecking(false);
    if (!guard->isVisible())
        co_return;
    // Any result other than these two ends here without a toast.
    if (result == ManualCheckResult::failed)
        showErrorToast(guard, QStringLiteral("检查更新失败，请检查网络后重试"), {{}, QStringLiteral("检查更新")});
    else if (result == ManualCheckResult::upToDate)
        showSuccessToast(guard, QStringLiteral("当前已是最新版本"), {QStringLiteral("检查更新")});
}

void openSupportMail(QWidget *context)
{
    const QString address = AccountSettings::supportEmail();
    QUrl url(QStringLiteral("mailto:") + address);
    QUrlQuery query;
    // The text is percent-encoded first because QUrlQuery expects encoded input; the spaces, for
    // example, go in as %20.
    query.addQueryItem(QStringLiteral("subject"),
                       QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("澜序 Corvana - 用户反馈"))));
    url.setQuery(query);
    if (!openExternalUrl(url))
        showErrorToast(context, QStringLiteral("无法打开邮件客户端，请手动联系 ") + address, {{}, QStringLiteral("反馈")});
}

QList<std::pair<QString, QString>> bundledLicences()
{
    // Has to run before the first ":/licences/" path is opened, otherwise the files may not be
    // registered yet.
    initLicenceResource();
    QList<std::pair<QString, QString>> licences;
    QFile index(QStringLiteral(":/licences/index.txt"));
    if (!index.open(QIODevice::ReadOnly))
        return licences;
    const QStringList lines = QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        // A line must be a name, one tab and a file name. "Qt" alone gives one part and is
        // skipped, as is a line with two tabs.
        if (parts.size() != 2)
            continue;
        QFile text(QStringLiteral(":/licences/") + parts[1]);
        // A text that cannot be opened drops its name too, so the list has no entry without a
        // body.
        if (text.open(QIODevice::ReadOnly))
            licences.append({parts[0], QString::fromUtf8(text.readAll())});
    }
    return licences;
}

void showOpenSourceLicences(QWidget *context)
{
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    // Nobody keeps a pointer to the dialog: closing it deletes it, along with its child widgets.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("开源许可"));
    dialog->resize(820, 560);
    auto *column = new QVBoxLayout(dialog);
    auto *split = new QSplitter(dialog);
    auto *names = new QListWidget(split);
    auto *text = new QPlainTextEdit(split);
    text->setReadOnly(true);
    split->setStretchFactor(1, 1);
    const auto licences = bundledLicences();
    for (const auto &[name, body] : licences)
        names->addItem(name);
    // The row number indexes the licences directly, so the name list must keep their order and
    // must not be sorted. The lambda holds its own copy of the list, since the local one is gone
    // once the dialog is shown.
    QObject::connect(names, &QListWidget::currentRowChanged, text, [text, licences](int row) {
        if (row >= 0 && row < licences.size())
            text->setPlainText(licences[row].second);
    });
    // Selected only after the connection is made, so that the change signal fills in the first
    // text. With no licences the text stays empty.
    names->setCurrentRow(0);
    column->addWidget(split, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The help role does not emit rejected, so this button leaves the dialog open.
    auto *aboutQt = buttons->addButton(QStringLiteral("关于 Qt"), QDialogButtonBox::HelpRole);
    QObject::connect(aboutQt, &QPushButton::clicked, dialog, [dialog] { QMessageBox::aboutQt(dialog); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    column->addWidget(buttons);
    dialog->show();
}

AboutCard::AboutCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new CardHeader(Glyph::infoOutline, QStringLiteral("关于"), {}, this));
    auto *version = new InfoRow(Glyph::infoOutline, QStringLiteral("版本"),
                                QStringLiteral("v") + kAppVersion.toString() + QStringLiteral(" (29)"), this);
    column->addWidget(version);
    column->addWidget(new StyledLabel(QStringLiteral("构建日期：2026-12-09"),
                                      [](const AppPalette &p) { return AppTextStyles::caption(p); }, this));
    column->addWidget(dividerLine(this));
    // A separate layout keeps the update row's place between the dividers when the row is
    // replaced.
    m_updateSlot = new QVBoxLayout;
    m_updateSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_updateSlot);
    rebuildUpdateRow();
    QPointer<AboutCard> self(this);
    // Captures by reference and may therefore only be called within this constructor; the tap
    // handlers passed in outlive it and capture by value.
    const auto entry = [&](Glyph glyph, const QString &title, std::function<void()> tap) {
        auto *row = new EntryRow(glyph, title, {}, new GlyphView(Glyph::chevronRight, 16), std::move(tap), this);
        row->setObjectName(title);
        column->addWidget(row);
    };
    column->addWidget(dividerLine(this));
    entry(Glyph::chat, QStringLiteral("反馈建议"), [self] {
        if (self)
            openSupportMail(self);
    });
    column->addWidget(dividerLine(this));
    entry(Glyph::inventory, QStringLiteral("开源许可"), [self] { showOpenSourceLicences(self); });
    column->addWidget(dividerLine(this));
    entry(Glyph::inventory, QStringLiteral("用户服务协议"), [] {
        auto pushing = AppRouter::pushNamed(QStringLiteral("/agreement"), {{QStringLiteral("agreementType"), QStringLiteral("user")}});
        (void)pushing;
    });
    entry(Glyph::checkCircle, QStringLiteral("隐私政策"), [] {
        auto pushing = AppRouter::pushNamed(QStringLiteral("/agreement"), {{QStringLiteral("agreementType"), QStringLiteral("privacy")}});
        (void)pushing;
    });
}

void AboutCard::setChecking(bool checking)
{
    // Set before the rebuild, which reads the flag to choose the label and the trailing widget.
    m_checking = checking;
    rebuildUpdateRow();
}

void AboutCard::rebuildUpdateRow()
{
    clearLayout(m_updateSlot);
    QPointer<AboutCard> self(this);
    QWidget *trailing = m_checking ? static_cast<QWidget *>(new BusyRing(14)) : new GlyphView(Glyph::chevronRight, 16);
    m_updateRow = new EntryRow(Glyph::refresh, m_checking ? QStringLiteral("正在检查更新…") : QStringLiteral("检查更新"),
                               {}, trailing, [self] {
                                   if (self) {
                                       // The task object is dropped on purpose: a QCoro task
                                       // starts at once and runs on without its handle.
                                       auto checking = checkForUpdateManually(self);
                                       (void)checking;
                                   }
                               }, this);
    m_updateRow->setObjectName(QStringLiteral("aboutUpdateRow"));
    m_updateSlot->addWidget(m_updateRow);
}

} // namespace corvana

#include "moc_about_card.cpp"
