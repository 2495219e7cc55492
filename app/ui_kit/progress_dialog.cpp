/*
 * Shows a modal dialog as soon as it is constructed and lets its owner change the texts until the
 * work ends. The widgets belong to the route, which can go away before this object, so they are
 * held in QPointers and the setters and getters check them first. Ending comes either from
 * close(), which waits for the route, or from the destructor, which does not.
 */
#include "app/ui_kit/progress_dialog.h"

#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Holds the dialog constructed last, or null once that one is destroyed.
ProgressDialog *&shownDialog()
{
    static ProgressDialog *value = nullptr;
    return value;
}

} // namespace

ProgressDialog::ProgressDialog(QWidget *context, const QString &name, std::optional<QString> title, const QString &text)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(new BusyRing(20, body), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_text = new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::body(p); }, body);
    m_text->setObjectName(name + QStringLiteral("Text"));
    texts->addWidget(m_text);
    m_detail = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, body);
    m_detail->setObjectName(name + QStringLiteral("Detail"));
    // Hidden while empty; setDetail() shows it for a non-empty text and hides it again for an
    // empty one.
    m_detail->hide();
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    DialogFrame::Options options;
    if (title)
        options.title = *title;
    options.content = body;
    options.width = 360;
    m_route = new DialogRoute(context);
    m_route->setObjectName(name);
    m_route->setContent(new DialogFrame(std::move(options)));
    ThemeProvider::restyleTree(m_route);
    m_route->present();
    shownDialog() = this;
}

ProgressDialog::~ProgressDialog()
{
    // Clears the slot only if it is still its own: if B was constructed after A, destroying A
    // leaves B registered.
    if (shownDialog() == this)
        shownDialog() = nullptr;
    if (m_route && !m_route->isFinished())
        m_route->finish(0);
}

void ProgressDialog::setText(const QString &text)
{
    if (m_text)
        m_text->setPlainText(text);
}

void ProgressDialog::setDetail(const QString &detail)
{
    if (!m_detail)
        return;
    m_detail->setPlainText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

QString ProgressDialog::text() const
{
    return m_text ? m_text->plainText() : QString();
}

QString ProgressDialog::detail() const
{
    return m_detail ? m_detail->plainText() : QString();
}

QCoro::Task<> ProgressDialog::close()
{
    // From here on only locals are used, so the wait does not depend on this object's members. A
    // route that is gone or finished returns at once.
    QPointer<DialogRoute> route = m_route;
    if (!route || route->isFinished())
        co_return;
    // The answer is requested before finish(), so the wait is already set up when the route ends.
    auto answering = route->answer();
    route->finish(0);
    co_await answering;
}

ProgressDialog *ProgressDialog::shown()
{
    return shownDialog();
}

} // namespace corvana
