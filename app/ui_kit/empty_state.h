#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

namespace corvana {

class CorvanaButton;

// A centred block for a list with nothing in it: as wide as its readable
// width (320 unless set) where there is room, narrower only where there is not.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    EmptyState(QIcon icon, QString title, QString description = {}, QString actionLabel = {},
               std::function<void()> onAction = {}, QWidget *parent = nullptr);

    void setReadableWidth(int width);

    [[nodiscard]] CorvanaButton *actionButton() const { return m_button; }
    // The block holding icon, texts and button.
    [[nodiscard]] QWidget *block() const { return m_box; }

private:
    QWidget *m_box = nullptr;
    CorvanaButton *m_button = nullptr;
};

// A centred error view: icon, message, optional detail, optional "重新加载".
class ErrorState : public QWidget
{
    Q_OBJECT
public:
    ErrorState(QString message, QString detail = {}, std::function<void()> onRetry = {}, QWidget *parent = nullptr);

    [[nodiscard]] CorvanaButton *retryButton() const { return m_button; }

private:
    CorvanaButton *m_button = nullptr;
};

// The error a list shows in place of its rows when a load failed: cloud mark,
// the title, "请检查网络后重试" and a small "重试".
class RetryErrorView : public QWidget
{
    Q_OBJECT
public:
    RetryErrorView(const QString &title, std::function<void()> onRetry, QWidget *parent = nullptr);

    [[nodiscard]] CorvanaButton *retryButton() const { return m_button; }

private:
    CorvanaButton *m_button = nullptr;
};

// A failed view's card: full (icon circle, title, message, buttons) or compact
// (an error info bar, then the buttons). "报告此问题" is always shown, disabled
// without onReport; "重新加载" only with onReload.
class ErrorCard : public QWidget
{
    Q_OBJECT
public:
    ErrorCard(QString title, QString message, std::function<void()> onReload = {},
              std::function<void()> onReport = {}, bool compact = false, QWidget *parent = nullptr);

    [[nodiscard]] CorvanaButton *reloadButton() const { return m_reload; }
    [[nodiscard]] CorvanaButton *reportButton() const { return m_report; }

private:
    CorvanaButton *m_reload = nullptr;
    CorvanaButton *m_report = nullptr;
};

} // namespace corvana
