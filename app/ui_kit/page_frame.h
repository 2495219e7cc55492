#pragma once

#include <QWidget>

#include <functional>

namespace corvana {

class IconButton;
class StyledLabel;

// A full page: a 52-pixel header bar (optional back arrow, title) over the body.
// Without onBack the back arrow emits backRequested() for the navigator to pop.
class PageFrame : public QWidget
{
    Q_OBJECT
public:
    PageFrame(QString title, QWidget *body, bool showBack = false, std::function<void()> onBack = {},
              QWidget *parent = nullptr);

    [[nodiscard]] IconButton *backButton() const { return m_back; }
    [[nodiscard]] QWidget *header() const { return m_header; }
    [[nodiscard]] QWidget *body() const { return m_body; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_header;
    QWidget *m_body;
    IconButton *m_back = nullptr;
    std::function<void()> m_onBack;
};

} // namespace corvana
