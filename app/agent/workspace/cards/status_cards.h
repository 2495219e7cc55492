#pragma once

#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace corvana {

class CorvanaButton;
class StyledLabel;

// The look of an error category: icon, colour role and title ("unknown" and
// any other category take the last row).
struct ErrorCategoryStyle
{
    Glyph icon;
    QColor AppPalette::*role;
    QString title;
};
[[nodiscard]] ErrorCategoryStyle errorCategoryStyle(const QString &category);

// A task whose credits ran out: the consumption when the card has both
// integers and "简化请求" when the host gives onSimplify.
class CreditStopCard : public QWidget
{
    Q_OBJECT
public:
    CreditStopCard(const Json &card, std::function<void()> onSimplify, QWidget *parent = nullptr);

    [[nodiscard]] StyledLabel *consumption() const { return m_consumption; }
    [[nodiscard]] CorvanaButton *simplifyButton() const { return m_simplify; }

private:
    StyledLabel *m_consumption = nullptr;
    CorvanaButton *m_simplify = nullptr;
};

// A failed turn: category, message, detail, hint, and retry, dismiss and a
// feedback report (through the shell's feedback opener; inert without one).
class ErrorBoundaryCard : public QWidget
{
    Q_OBJECT
public:
    ErrorBoundaryCard(const Json &card, std::function<void(const QString &category)> onRetry,
                      std::function<void()> onDismiss, QWidget *parent = nullptr);

    [[nodiscard]] const QString &category() const { return m_category; }
    [[nodiscard]] QColor AppPalette::*colourRole() const { return m_role; }
    [[nodiscard]] StyledLabel *detail() const { return m_detail; }
    [[nodiscard]] StyledLabel *hint() const { return m_hint; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] CorvanaButton *dismissButton() const { return m_dismiss; }
    [[nodiscard]] CorvanaButton *feedbackButton() const { return m_feedback; }
    // What the feedback report carries as its error text.
    [[nodiscard]] QString feedbackErrorText() const;

private:
    QString m_category;
    QString m_message;
    QString m_detailText;
    QColor AppPalette::*m_role;
    StyledLabel *m_detail = nullptr;
    StyledLabel *m_hint = nullptr;
    CorvanaButton *m_retry = nullptr;
    CorvanaButton *m_dismiss = nullptr;
    CorvanaButton *m_feedback = nullptr;
};

} // namespace corvana
