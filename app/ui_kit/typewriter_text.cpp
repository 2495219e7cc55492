#include "app/ui_kit/typewriter_text.h"

#include <QTimer>

#include <cmath>

namespace corvana {

TypewriterText::TypewriterText(QString text, bool animate, QWidget *parent)
    : QLabel(parent)
    , m_animate(animate)
    , m_timer(new QTimer(this))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &TypewriterText::tick);
    m_text.setText(text);
    restartReveal();
}

int TypewriterText::revealStep(int hidden)
{
    return std::clamp((hidden + 149) / 150, 1, 12);
}

void TypewriterText::setText(const QString &text)
{
    if (text == m_text.text())
        return;
    m_text.setText(text);
    restartReveal();
}

void TypewriterText::setAnimate(bool animate)
{
    if (animate == m_animate)
        return;
    m_animate = animate;
    restartReveal();
}

bool TypewriterText::isRevealing() const
{
    return m_timer->isActive();
}

void TypewriterText::restartReveal()
{
    m_timer->stop();
    const int total = m_text.count();
    if (!m_animate) {
        showCount(total);
        return;
    }
    if (m_shown > total) {
        showCount(total);
        return;
    }
    if (m_shown < total) {
        m_step = revealStep(total - m_shown);
        m_timer->start();
    }
    showCount(m_shown);
}

void TypewriterText::tick()
{
    showCount(qMin(m_text.count(), m_shown + m_step));
    if (m_shown >= m_text.count())
        m_timer->stop();
}

void TypewriterText::showCount(int count)
{
    m_shown = count;
    QLabel::setText(m_text.left(count));
}

} // namespace corvana

#include "moc_typewriter_text.cpp"
