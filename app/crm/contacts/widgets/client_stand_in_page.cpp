/*
 * Assembles a client page from a framed body with a fixed-width contacts column and an optional
 * second column. The state object is created first because the section is built from its actions;
 * the section is then attached to it, and only after that does loading start.
 */
#include "app/crm/contacts/widgets/client_stand_in_page.h"

#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/page_frame.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvana {

ClientStandInPage::ClientStandInPage(QString clientId, QString clientName, std::function<void()> onBack, QWidget *side,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("clientStandInPage"));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(24, 16, 24, 16);
    m_state = new ClientContactsState(std::move(clientId), this);
    m_section = new ContactsSection(m_state->sectionActions(), body);
    m_section->setFixedWidth(ContactsSection::columnWidth);
    row->addWidget(m_section);
    // `side` is reparented to the body by the layout and takes all the spare width; without it, a
    // stretch keeps the contacts column on the left.
    if (side) {
        auto *line = new QWidget(body);
        line->setFixedWidth(1);
        line->setAutoFillBackground(true);
        line->setPalette(QPalette(AppPalette::of(this).border));
        row->addWidget(line);
        row->addWidget(side, 1);
    } else {
        row->addStretch();
    }
    m_frame = new PageFrame(std::move(clientName), body, true, std::move(onBack), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);
    m_state->attach(m_section);
    // The load runs on after the constructor returns, so the page can appear before its contacts
    // do.
    auto loading = m_state->reloadClientContacts();
    Q_UNUSED(loading);
}

} // namespace corvana
