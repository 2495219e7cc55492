#pragma once

#include "app/crm/clients/record/client.h"
#include "app/shell_api/area_slots.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

class ClientGradeBadge;
class IconButton;
class StyledLabel;

// The client page's top bar: back, the name over industry · city, then the
// grade, the quotation list and the refresh.
class ClientDetailHeader : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> back{};
        std::function<void()> refresh{};
        std::function<void()> onQuotationsChanged{};
    };

    ClientDetailHeader(Client client, Actions actions, QWidget *parent = nullptr);

    void setClient(const Client &client);

    [[nodiscard]] IconButton *backButton() const { return m_back; }
    [[nodiscard]] IconButton *quotationsButton() const { return m_quotations; }
    [[nodiscard]] IconButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] QString title() const;
    // Empty and hidden when the client has neither industry nor city.
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool showsSubtitle() const;
    [[nodiscard]] ClientGradeBadge *gradeBadge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Client m_client;
    Actions m_actions;
    IconButton *m_back;
    IconButton *m_quotations;
    IconButton *m_refresh;
    StyledLabel *m_title;
    StyledLabel *m_subtitle;
    QWidget *m_badgeSlot;
    ClientGradeBadge *m_badge = nullptr;
};

// The quotation list of one client; the quotation area sets the slot.
template <>
struct AreaSlotSignature<AreaSlot::clientQuotations>
{
    using type = QWidget *(const QString &clientId, const QString &clientName,
                           std::function<void()> onQuotationsChanged);
};

// "报价单 · " + the client's name over the client's quotation list, 760 by
// 560, closed by its close icon or a tap outside; "暂无报价单" without the slot.
class ClientQuotationsDialog : public QWidget
{
    Q_OBJECT
public:
    ClientQuotationsDialog(const Client &client, std::function<void()> onQuotationsChanged,
                           std::function<void()> onClose, QWidget *parent = nullptr);

    [[nodiscard]] static QString titleFor(const Client &client);
    [[nodiscard]] QString title() const;
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    [[nodiscard]] QSize sizeHint() const override { return {760, 560}; }

    // Shows the dialog over the context's window until it is closed.
    static QCoro::Task<> show(QWidget *context, Client client, std::function<void()> onQuotationsChanged);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyledLabel *m_title;
    IconButton *m_close;
};

} // namespace corvana
