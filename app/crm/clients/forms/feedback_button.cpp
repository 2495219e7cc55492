/*
 * Gives the button its press action only if the shell has a feedback opener at construction. A
 * press looks the opener up again and passes it the button's top-level window and the page text;
 * with none left, it does nothing.
 */
#include "app/crm/clients/forms/feedback_button.h"

#include "app/shell_api/shell_registry.h"

namespace corvana {

FeedbackButton::FeedbackButton(QString pageText, QWidget *parent)
    : CorvanaButton(QStringLiteral("问题反馈"), {}, CorvanaButtonVariant::ghost, CorvanaButtonSize::medium, parent)
    , m_pageText(std::move(pageText))
{
    setObjectName(QStringLiteral("feedbackButton"));
    if (!ShellRegistry::instance().feedbackOpener())
        return;
    setOnPressed([this] {
        // Read at the tap: the opener may have been replaced since.
        if (const auto &open = ShellRegistry::instance().feedbackOpener())
            open(window(), FeedbackRequest{m_pageText, QString()});
    });
}

} // namespace corvana

#include "moc_feedback_button.cpp"
