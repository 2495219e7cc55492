#pragma once

#include "app/crm/contacts/record/contact.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class BusyRing;
class StyledLabel;
class TextButton;

// The first user-perceived character of a name ("?" for none), so an emoji
// or a combined character shows whole.
[[nodiscard]] QString contactAvatarText(const QString &name);

// One contact as a bordered card: avatar, name, edit and delete; then the
// detail lines that have text. Phone and e-mail are links that dial and mail.
class ContactListRow : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const Contact &)> edit{};
        std::function<void(const Contact &)> remove{};
        std::function<void(const QString &)> dial{};
        std::function<void(const QString &)> mail{};
    };

    ContactListRow(Contact contact, const Actions &actions, QWidget *parent = nullptr);

    [[nodiscard]] const Contact &contact() const { return m_contact; }
    [[nodiscard]] QString avatarText() const;
    // The detail lines as shown, top to bottom.
    [[nodiscard]] QStringList detailLines() const;
    [[nodiscard]] TextButton *phoneLink() const { return m_phone; }
    [[nodiscard]] TextButton *emailLink() const { return m_email; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Contact m_contact;
    StyledLabel *m_avatar = nullptr;
    QList<QWidget *> m_lines;
    TextButton *m_phone = nullptr;
    TextButton *m_email = nullptr;
};

// The contacts column of the client page: header with count and "新增", then
// the list, the empty state or the error with "重试". While a reload runs the
// list (or error) stays and a busy mark shows in the header; the progress
// indicator takes the body only while nothing was loaded yet.
class ContactsSection : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> retry{};
        std::function<void()> add{};
        ContactListRow::Actions row{};
    };
    static constexpr int columnWidth = 280;

    explicit ContactsSection(Actions actions, QWidget *parent = nullptr);

    void setState(const std::vector<Contact> &contacts, bool loading, const std::optional<QString> &error);

    enum class Body { loading, error, list, empty };
    [[nodiscard]] Body body() const { return m_body; }
    [[nodiscard]] bool isBusy() const;
    // The count badge's text; empty when it is hidden.
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] QList<ContactListRow *> rows() const;
    [[nodiscard]] QWidget *bodyWidget() const { return m_bodyWidget; }

private:
    Actions m_actions;
    Body m_body = Body::loading;
    bool m_loadedOnce = false;
    StyledLabel *m_badge = nullptr;
    BusyRing *m_busy = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_bodyWidget = nullptr;
};

// The page's share of the contacts and its flows. It lives on the page and
// drops every answer that arrives after the page is gone; toasts show only
// while the page is shown. The client detail page reuses it.
class ClientContactsState : public QObject
{
    Q_OBJECT
public:
    ClientContactsState(QString clientId, QWidget *page);
    void attach(ContactsSection *section);

    [[nodiscard]] const std::vector<Contact> &contacts() const { return m_contacts; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }

    // A load that a newer one overtakes is dropped (generation).
    QCoro::Task<> reloadClientContacts();
    QCoro::Task<> confirmDeleteContact(Contact contact);
    QCoro::Task<> openContactDialog(std::optional<Contact> contact);
    // tel: and mailto: through the system's handler.
    QCoro::Task<> dial(QString phone);
    QCoro::Task<> mail(QString email);

    [[nodiscard]] ContactsSection::Actions sectionActions();

private:
    QCoro::Task<> loadClientContacts(quint64 generation);
    void redraw();

    QString m_clientId;
    QPointer<QWidget> m_page;
    QPointer<ContactsSection> m_section;
    std::vector<Contact> m_contacts;
    bool m_loading = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
};

} // namespace corvana
