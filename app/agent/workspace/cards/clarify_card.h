#pragma once

#include "app/agent/workspace/cards/card_parts.h"
#include "app/core/json.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QColor;
class QPainter;
class QPen;
class QRect;
class QRectF;
class QTimer;
class QVBoxLayout;

namespace corvana {

struct AppPalette;
class CardTextView;
class CorvanaButton;
class FormTextField;

struct ClarifyOption
{
    QString label;
    std::optional<QString> subtitle;
    std::optional<QString> value;

    // What choosing the option answers: its value, else its label.
    [[nodiscard]] QString answer() const { return value.value_or(label); }
};

// The ring of an option tile: thick when selected, faint when not.
class RadioDot : public QWidget
{
public:
    explicit RadioDot(bool selected, QWidget *parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    // The ring in `box`, for painters that draw it inside a larger part.
    static void paintRing(QPainter &painter, const QRectF &box, bool selected, const AppPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

// The rounded box of a clarify tile or card: paintRoundedBox over `area`
// shrunk by `inset`, the same pixels, its curved rows copied from a cached
// picture at whole device pixel ratios.
void paintClarifyBox(QPainter &p, const QRect &area, qreal inset, qreal radius, const QColor &fill, const QPen &pen);

// A question of the agent with its choices, a free answer and a skip. It
// answers at most once; while the host is busy (a turn still runs, so an
// answer could not be sent) its choices are inert and nothing counts as
// answered, but the skip stays. The card is its own cap: past it, its board
// moves into a scroll area.
class ClarifyCard : public CappedScroll
{
    Q_OBJECT
public:
    static constexpr int kAnswerDelayMs = 200;
    static constexpr int kCappedHeight = 400;

    ClarifyCard(Json card, std::function<void(const QString &)> onAnswer, std::function<void()> onSkip, bool capped,
                QWidget *parent = nullptr);

    [[nodiscard]] static QList<ClarifyOption> parseOptions(const Json &card);

    [[nodiscard]] const Json &card() const { return m_card; }
    // The host's busy flag (the workspace's executing flag).
    void setBusy(bool busy);
    void setCallbacks(std::function<void(const QString &)> onAnswer, std::function<void()> onSkip);

    void selectOption(int index);
    void selectOther();
    void submitText();
    void skip();

    [[nodiscard]] const QList<ClarifyOption> &options() const { return m_options; }
    [[nodiscard]] std::optional<int> selectedIndex() const { return m_selected; }
    [[nodiscard]] bool isAnswered() const { return m_answered; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] QList<QWidget *> tiles() const { return m_tiles; }
    // The question as shown (null for a blank one).
    [[nodiscard]] CardTextView *messageView() const { return m_message; }
    [[nodiscard]] FormTextField *answerField() const { return m_field; }
    [[nodiscard]] CorvanaButton *sendButton() const { return m_send; }
    [[nodiscard]] CorvanaButton *skipButton() const { return m_skip; }
    // The pending 200 ms answer of the last tap.
    [[nodiscard]] QTimer *answerTimer() const { return m_timer; }

private:
    void refresh();
    void ensureFreeRow();
    void answerOption(int index);
    [[nodiscard]] bool accepts() const { return !m_answered && !m_busy; }

    Json m_card;
    std::function<void(const QString &)> m_onAnswer;
    std::function<void()> m_onSkip;
    QList<ClarifyOption> m_options;
    std::optional<int> m_selected;
    bool m_answered = false;
    bool m_busy = false;
    QList<QWidget *> m_tiles;
    CardTextView *m_message = nullptr;
    QWidget *m_freeRow = nullptr;
    FormTextField *m_field = nullptr;
    CorvanaButton *m_send = nullptr;
    CorvanaButton *m_skip = nullptr;
    QTimer *m_timer;
    int m_pendingIndex = -1;
    QVBoxLayout *m_column = nullptr;
};

} // namespace corvana
