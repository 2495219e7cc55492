#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"

#include <QWidget>

#include <functional>

namespace corvana {

class CorvanaButton;

// The deal's follow-up list when it has nothing: icon and "该商机暂无跟进记录".
class ProjectFollowupsEmpty : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectFollowupsEmpty(QWidget *parent = nullptr);
};

// The deal's follow-up list when its load failed: icon, the message and "重试".
class ProjectFollowupsError : public QWidget
{
    Q_OBJECT
public:
    ProjectFollowupsError(QString message, std::function<void()> onRetry, QWidget *parent = nullptr);

    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }

private:
    QString m_message;
    CorvanaButton *m_retry = nullptr;
};

// The floating "跟进" button 20 from the right and bottom edges of its parent,
// white on a palette colour. Without a press action it stays hidden: the
// follow-up editor brings the action.
class AddFollowupButton : public Clickable
{
    Q_OBJECT
public:
    static constexpr int edgeInset = 20;

    AddFollowupButton(std::function<void()> onPressed, QColor AppPalette::*color = &AppPalette::accent,
                      QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    QColor AppPalette::*m_color;
};

} // namespace corvana
