#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace corvana {

class DialogRoute;
class IconButton;
class StyledLabel;

// The panel of the partner editor's dialogs, wider than the design system's
// frame allows: a title with a close control, a body and a right-aligned
// action row; a fixed width and a height of at most `height` and 85 % of
// the window's.
class PartnerPanel : public QWidget
{
    Q_OBJECT
public:
    PartnerPanel(int width, int height, std::function<void()> onClose, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Replaces the body (the old one is deleted later).
    void setBody(QWidget *body);
    void setActions(const QList<QWidget *> &actions);
    void setCloseEnabled(bool enabled);
    // Height within the window it is shown over.
    void fitTo(QWidget *window);

    [[nodiscard]] StyledLabel *titleLabel() const { return m_title; }
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    [[nodiscard]] QWidget *body() const { return m_body; }
    [[nodiscard]] QSize sizeHint() const override { return {m_width, height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_width;
    int m_height;
    StyledLabel *m_title;
    IconButton *m_close;
    QVBoxLayout *m_column;
    QHBoxLayout *m_actionRow;
    QPointer<QWidget> m_body;
};

// Shows the panel on a route over `context`'s window; Escape runs its close.
DialogRoute *presentPartnerPanel(QWidget *context, PartnerPanel *panel, std::function<void()> onDismiss);

} // namespace corvana
