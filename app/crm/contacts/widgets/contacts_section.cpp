/*
 * Draws the contacts column of a client page and runs its load, add, edit, delete, dial and mail
 * flows. A button calls an Actions callback, ClientContactsState runs the coroutine, and a load's
 * answer lands in m_contacts, m_error and m_loading, which redraw() pushes into the section
 * through setState(). The section fetches nothing and rebuilds its body from what it is given. A
 * successful save or delete shows up by reloading, not by patching the list. Page, section and
 * state can go away while a coroutine is suspended, so the flows check their QPointers after a
 * wait before they touch members.
 */
#include "app/crm/contacts/widgets/contacts_section.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/contacts/record/contact_repository.h"
#include "app/crm/contacts/record/same_name_merge.h"
#include "app/crm/contacts/widgets/contact_forms.h"
#include "app/crm/contacts/widgets/external_link.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString pageTag = QStringLiteral("ClientDetail");
const QString loadFailed = QStringLiteral("联系人加载失败，请重试");

// Absent and empty count the same: a cleared field gets no line, and an empty error text is no
// error.
bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

StyledLabel *plainLine(const QString &text, QWidget *parent)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::caption(p); }, parent);
    label->setWordWrap(true);
    return label;
}

// The top line: the avatar, this gap, the name. Detail lines keep their glyph
// under the avatar and their text where the name starts.
constexpr int avatarSize = 28;
constexpr int nameGap = 8;

// A detail line with its glyph in front; a link's label lines up with plain text.
QWidget *iconLine(Glyph glyph, QWidget *content, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *icon = new IconButton(glyph, 14, &AppPalette::textTertiary, line);
    // The glyph's box is as wide as the avatar, so with the gap the text starts at 28 + 8 = 36 px,
    // the same left margin the position line uses.
    icon->setHitSize(QSize(avatarSize, 16));
    icon->setFocusPolicy(Qt::NoFocus);
    row->addWidget(icon);
    // A TextButton has padding inside its own edge, so that much comes off the gap. The stretch
    // takes the spare width so the link stays narrow, while a plain label gets all of it to wrap
    // in.
    if (qobject_cast<TextButton *>(content)) {
        row->addSpacing(nameGap - TextButton::horizontalPadding);
        row->addWidget(content);
        row->addStretch(1);
    } else {
        row->addSpacing(nameGap);
        row->addWidget(content, 1);
    }
    return line;
}

} // namespace

QString contactAvatarText(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // The finder starts at 0, so the next boundary is the length of the first grapheme in UTF-16
    // units: 1 for "王小明", 2 for an emoji held as one surrogate pair. Without a boundary the result
    // is -1 and the first unit is used.
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? name.left(1) : name.left(end);
}

// ---------------------------------------------------------------- row

ContactListRow::ContactListRow(Contact contact, const Actions &actions, QWidget *parent)
    : QWidget(parent)
    , m_contact(std::move(contact))
{
    setObjectName(QStringLiteral("contactRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 10);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(nameGap);
    m_avatar = new StyledLabel(contactAvatarText(m_contact.name), [](const AppPalette &p) {
        return textStyle(13, QFont::DemiBold, p.accent);
    }, this);
    m_avatar->setFixedSize(avatarSize, avatarSize);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setObjectName(QStringLiteral("contactAvatar"));
    top->addWidget(m_avatar);
    auto *name = new StyledLabel(m_contact.name, [](const AppPalette &p) { return AppTextStyles::body(p); }, this);
    name->setObjectName(QStringLiteral("contactName"));
    // One line, cut: a long name must not push the row's edit and delete
    // buttons out of the narrow column.
    name->setMaxLines(1);
    name->setToolTip(m_contact.name);
    top->addWidget(name, 1);
    // The two buttons keep their own copies of the contact, so their callbacks read nothing from
    // the row. An unset action leaves its button without effect.
    const Contact snapshot = m_contact;
    auto *edit = new IconButton(Glyph::edit, 16, &AppPalette::textSecondary, this);
    edit->setAccessibleName(QStringLiteral("编辑联系人"));
    edit->setOnTap([edit = actions.edit, snapshot] {
        if (edit)
            edit(snapshot);
    });
    auto *remove = new IconButton(Glyph::trash, 16, &AppPalette::danger, this);
    remove->setAccessibleName(QStringLiteral("删除联系人"));
    remove->setOnTap([remove = actions.remove, snapshot] {
        if (remove)
            remove(snapshot);
    });
    top->addWidget(edit);
    top->addWidget(remove);
    column->addLayout(top);

    const auto &c = m_contact;
    // Position, department and gender share one line. With "经理", "销售" and "女" the chip reads "经理",
    // rest becomes "· 销售 · 女" and lineText is "经理 · 销售 · 女".
    if (hasText(c.position) || hasText(c.department) || hasText(c.gender)) {
        auto *line = new QWidget(this);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(avatarSize + nameGap, 0, 0, 0);
        row->setSpacing(4);
        QStringList text;
        if (hasText(c.position)) {
            auto *chip = new StyledLabel(*c.position, [](const AppPalette &p) {
                return textStyle(11, QFont::Medium, p.accent);
            }, line);
            chip->setObjectName(QStringLiteral("positionChip"));
            chip->setContentsMargins(6, 1, 6, 1);
            row->addWidget(chip);
            text.append(*c.position);
        }
        QString rest;
        if (hasText(c.department))
            rest += QStringLiteral("· ") + *c.department;
        // The joining space is added only after a department, so a gender alone reads "· 女".
        if (hasText(c.gender))
            rest += (rest.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("· ") + *c.gender;
        if (!rest.isEmpty()) {
            row->addWidget(plainLine(rest, line), 1);
            text.append(rest);
        } else {
            row->addStretch();
        }
        // The line's text as one string for detailLines(), which then need not know what widgets a
        // line is made of.
        line->setProperty("lineText", text.join(QLatin1Char(' ')));
        m_lines.append(line);
    }
    // The link holds copies of its value and action. It starts as a child of the row; the layout
    // in iconLine() moves it into the line widget.
    auto link = [this](const QString &value, const QString &tip, std::function<void(const QString &)> open) {
        auto *button = new TextButton(value, [open, value] {
            if (open)
                open(value);
        }, this);
        button->setToolTip(tip);
        button->setLabelSize(12);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    // m_phone and m_email stay null when the contact has no such text, so phoneLink() and
    // emailLink() can return null.
    if (hasText(c.phone)) {
        m_phone = link(*c.phone, QStringLiteral("拨打电话"), actions.dial);
        m_lines.append(iconLine(Glyph::phone, m_phone, this));
        m_lines.last()->setProperty("lineText", *c.phone);
    }
    if (hasText(c.nickname)) {
        m_lines.append(iconLine(Glyph::badge, plainLine(*c.nickname, this), this));
        m_lines.last()->setProperty("lineText", *c.nickname);
    }
    if (hasText(c.wechat)) {
        m_lines.append(iconLine(Glyph::chat, plainLine(*c.wechat, this), this));
        m_lines.last()->setProperty("lineText", *c.wechat);
    }
    if (hasText(c.email)) {
        m_email = link(*c.email, QStringLiteral("写邮件"), actions.mail);
        m_lines.append(iconLine(Glyph::mail, m_email, this));
        m_lines.last()->setProperty("lineText", *c.email);
    }
    // m_lines is filled in display order and detailLines() walks it the same way, so the place
    // where a line is appended above decides both.
    for (QWidget *line : std::as_const(m_lines))
        column->addWidget(line);
}

QString ContactListRow::avatarText() const
{
    return m_avatar->text();
}

QStringList ContactListRow::detailLines() const
{
    QStringList out;
    for (const QWidget *line : m_lines)
        out.append(line->property("lineText").toString());
    return out;
}

// Qt paints a parent before its children, so the card, the avatar tile and the chip's tint drawn
// here lie behind the labels.
void ContactListRow::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.surface);
    // The half-pixel inset centres the 1 px pen on the outermost pixels; on the bare rectangle
    // half of the border would fall outside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.accentTint);
    painter.drawRoundedRect(QRectF(m_avatar->geometry()), 6, 6);
    for (const auto *chip : findChildren<QWidget *>(QStringLiteral("positionChip"))) {
        // A chip is a child of its line widget, so its origin must be mapped to the row. The
        // avatar is a direct child and its geometry can be used as it is.
        const QRect r(chip->mapTo(this, QPoint(0, 0)), chip->size());
        painter.drawRoundedRect(QRectF(r), 4, 4);
    }
}

// ---------------------------------------------------------------- section

ContactsSection::ContactsSection(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("contactsSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *icon = new IconButton(Glyph::people, 18, &AppPalette::textSecondary, this);
    icon->setFocusPolicy(Qt::NoFocus);
    header->addWidget(icon);
    header->addWidget(new StyledLabel(QStringLiteral("联系人"), [](const AppPalette &p) {
        return textStyle(15, QFont::DemiBold, p.textPrimary);
    }, this));
    m_badge = new StyledLabel(QString(), [](const AppPalette &p) {
        return textStyle(11, QFont::DemiBold, p.accent);
    }, this);
    m_badge->setObjectName(QStringLiteral("contactCountBadge"));
    m_badge->hide();
    header->addWidget(m_badge);
    m_busy = new BusyRing(14, this);
    m_busy->hide();
    header->addWidget(m_busy);
    header->addStretch();
    auto *add = new TextButton(QStringLiteral("新增"), [this] {
        if (m_actions.add)
            m_actions.add();
    }, this);
    add->setIcon(glyphIcon(Glyph::add));
    add->setObjectName(QStringLiteral("addContactButton"));
    header->addWidget(add);
    outer->addLayout(header);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("contactsDivider"));
    divider->setAutoFillBackground(true);
    divider->setPalette(QPalette(AppPalette::of(this).border));
    outer->addWidget(divider);
    m_column = outer;
    // Comes last because setState() uses m_busy, m_badge and m_column. It shows the spinner until
    // the first state is pushed in.
    setState({}, true, std::nullopt);
}

// Replaces the whole body instead of updating rows. The cases are tried in the order first load,
// error, contacts, empty, so an error wins over contacts passed along with it.
void ContactsSection::setState(const std::vector<Contact> &contacts, bool loading, const std::optional<QString> &error)
{
    // A reload keeps what was shown (a busy mark instead of the spinner).
    const bool firstLoad = loading && !m_loadedOnce;
    m_busy->setVisible(loading && !firstLoad);
    // During a reload the badge and body keep their last state, and the contacts and error passed
    // in are ignored until the call with loading false.
    if (loading && !firstLoad)
        return;
    // A failed load counts as well: a retry after it keeps the error on screen and turns only the
    // busy mark on.
    if (!loading)
        m_loadedOnce = true;
    // The call may come from a button inside the old body, whose click handler is still running,
    // so deletion waits for the event loop. Hiding it takes it out of the layout at once, so old
    // and new body never share the space.
    if (m_bodyWidget) {
        m_bodyWidget->hide();
        m_bodyWidget->deleteLater();
    }
    m_badge->setVisible(!loading && !hasText(error) && !contacts.empty());
    m_badge->setText(QString::number(contacts.size()));
    if (firstLoad) {
        m_body = Body::loading;
        auto *holder = new QWidget(this);
        auto *center = new QVBoxLayout(holder);
        center->addStretch();
        center->addWidget(new BusyRing(24, holder), 0, Qt::AlignCenter);
        center->addStretch();
        m_bodyWidget = holder;
    } else if (hasText(error)) {
        m_body = Body::error;
        auto *holder = new QWidget(this);
        auto *center = new QVBoxLayout(holder);
        auto *icon = new IconButton(Glyph::cloudOff, 32, &AppPalette::textTertiary, holder);
        icon->setFocusPolicy(Qt::NoFocus);
        icon->setHitSize(QSize(40, 40));
        center->addStretch();
        center->addWidget(icon, 0, Qt::AlignCenter);
        auto *message = new StyledLabel(*error, [](const AppPalette &p) { return AppTextStyles::caption(p); }, holder);
        message->setObjectName(QStringLiteral("contactsError"));
        center->addWidget(message, 0, Qt::AlignCenter);
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [this] {
            if (m_actions.retry)
                m_actions.retry();
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, holder);
        retry->setObjectName(QStringLiteral("retryContactsButton"));
        center->addWidget(retry, 0, Qt::AlignCenter);
        center->addStretch();
        m_bodyWidget = holder;
    } else if (!contacts.empty()) {
        m_body = Body::list;
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (const auto &c : contacts)
            rows->addWidget(new ContactListRow(c, m_actions.row, list));
        rows->addStretch();
        // setWidget() takes ownership of the parentless list and switches its autoFillBackground
        // on. The fills are therefore cleared afterwards; done earlier, the list's setting would
        // be overwritten.
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        m_bodyWidget = scroll;
    } else {
        m_body = Body::empty;
        m_bodyWidget = new EmptyState(glyphIcon(Glyph::person), QStringLiteral("暂无联系人"), {},
                                      QStringLiteral("新增联系人"), [this] {
                                          if (m_actions.add)
                                              m_actions.add();
                                      }, this);
        // The cast holds because m_bodyWidget was set to an EmptyState just above.
        if (auto *button = static_cast<EmptyState *>(m_bodyWidget)->actionButton())
            button->setIcon(glyphIcon(Glyph::add));
    }
    // Each branch has set m_bodyWidget by now. It goes below the header and divider and takes the
    // remaining height.
    m_column->addWidget(m_bodyWidget, 1);
}

bool ContactsSection::isBusy() const
{
    // isHidden() asks whether the mark itself was hidden. isVisible() would also be false while
    // the page is not on screen and would report a running reload as idle.
    return m_body == Body::loading || !m_busy->isHidden();
}

QString ContactsSection::badgeText() const
{
    return m_badge->isHidden() ? QString() : m_badge->text();
}

QList<ContactListRow *> ContactsSection::rows() const
{
    if (m_body != Body::list || !m_bodyWidget)
        return {};
    // Only the current body is searched, so rows of a replaced body that still wait for deletion
    // are not found.
    return m_bodyWidget->findChildren<ContactListRow *>();
}

// ---------------------------------------------------------------- flows

ClientContactsState::ClientContactsState(QString clientId, QWidget *page)
    : QObject(page)
    , m_clientId(std::move(clientId))
    , m_page(page)
{
}

// Shows the state as it stands. Start the first load before attaching if the spinner should stay:
// attaching with m_loading false counts as a finished load, and later loads then show only the
// busy mark.
void ClientContactsState::attach(ContactsSection *section)
{
    m_section = section;
    redraw();
}

void ClientContactsState::redraw()
{
    if (m_section)
        m_section->setState(m_contacts, m_loading, m_error);
}

// The callbacks hold a QPointer, so a click after this object is gone does nothing. Dropping the
// task does not stop the work: a QCoro task starts at once and runs on without its handle.
ContactsSection::Actions ClientContactsState::sectionActions()
{
    QPointer<ClientContactsState> self(this);
    ContactsSection::Actions a;
    a.retry = [self] {
        if (self) {
            auto task = self->reloadClientContacts();
            Q_UNUSED(task);
        }
    };
    a.add = [self] {
        if (self) {
            auto task = self->openContactDialog(std::nullopt);
            Q_UNUSED(task);
        }
    };
    a.row.edit = [self](const Contact &c) {
        if (self) {
            auto task = self->openContactDialog(c);
            Q_UNUSED(task);
        }
    };
    a.row.remove = [self](const Contact &c) {
        if (self) {
            auto task = self->confirmDeleteContact(c);
            Q_UNUSED(task);
        }
    };
    a.row.dial = [self](const QString &phone) {
        if (self) {
            auto task = self->dial(phone);
            Q_UNUSED(task);
        }
    };
    a.row.mail = [self](const QString &email) {
        if (self) {
            auto task = self->mail(email);
            Q_UNUSED(task);
        }
    };
    return a;
}

// Marks the state as loading and draws that before the repository is asked. Contacts and error
// keep their old values until the answer comes.
QCoro::Task<> ClientContactsState::reloadClientContacts()
{
    m_loading = true;
    redraw();
    // The new number outdates loads still under way. If load 2 starts while load 1 waits, the
    // answer of load 1 finds m_generation at 2 and is dropped, and m_loading stays true until load
    // 2 answers.
    auto load = loadClientContacts(++m_generation);
    co_await load;
}

QCoro::Task<> ClientContactsState::loadClientContacts(quint64 generation)
{
    QPointer<ClientContactsState> self(this);
    // Results gather in locals because the object may be destroyed during the wait; members are
    // written only after the check below.
    std::vector<Contact> contacts;
    std::optional<QString> error;
    try {
        auto repository = contactRepository();
        auto listing = repository->listByClient(m_clientId);
        auto listed = co_await listing;
        if (listed)
            contacts = std::move(*listed);
        else
            error = loadFailed;
    } catch (...) {
        // An absent answer and an exception end in the same message for the user; only the
        // exception leaves details in the log.
        Logger::error(QStringLiteral("加载联系人失败"), pageTag, describeException(std::current_exception()));
        error = loadFailed;
    }
    if (!self || !self->m_page || generation != self->m_generation)
        co_return; // closed, or a newer load started
    // After a failure contacts is empty, so the old list is dropped and the error takes its place.
    m_contacts = std::move(contacts);
    m_error = std::move(error);
    m_loading = false;
    redraw();
}

// The contact is taken by value so that it lives in the coroutine frame. The caller's reference
// belongs to a row button, which a reload may delete while the question is open.
QCoro::Task<> ClientContactsState::confirmDeleteContact(Contact contact)
{
    QPointer<ClientContactsState> self(this);
    QPointer<QWidget> page = m_page;
    if (!page)
        co_return;
    auto asking = confirmActionDialog(page, QStringLiteral("删除联系人"),
                                      QStringLiteral("确认删除联系人「") + contact.name + QStringLiteral("」吗？此操作不可撤销。"),
                                      QStringLiteral("删除"));
    // The question is awaited first, so the two pointers are tested as they are after the answer,
    // not before it.
    if (!co_await asking || !self || !page)
        co_return;
    // Stays false after an exception as well as after a refusal, so both lead to the same error
    // toast.
    bool deleted = false;
    try {
        auto repository = contactRepository();
        auto removing = repository->remove(contact.id, m_clientId);
        deleted = co_await removing;
    } catch (...) {
        Logger::error(QStringLiteral("删除联系人失败"), pageTag, describeException(std::current_exception()));
    }
    if (!self || !page || !page->isVisible())
        co_return;
    if (!deleted) {
        showErrorToast(page, QStringLiteral("删除失败"));
        co_return;
    }
    // The reload starts here, not at the co_await, so the busy mark is already on when the toast
    // appears.
    auto reload = reloadClientContacts();
    showSuccessToast(page, QStringLiteral("联系人删除成功"));
    co_await reload;
}

namespace {

// The same-name note needs the contacts as they were before the save.
QCoro::Task<std::optional<std::vector<Contact>>> readContactsForMergeNote(std::shared_ptr<ContactRepository> repository,
                                                                          QString clientId)
{
    // A failed read costs only the note, never the save: the error is logged and the caller gets
    // no list.
    try {
        auto listing = repository->listByClient(std::move(clientId));
        co_return co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("读取现有联系人失败（跳过同名合并反馈）"), QStringLiteral("ContactDialog"),
                      describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

// The optionals are copied as they are, so "leave alone" (absent) and "clear" (empty text) stay
// distinct on the way to the repository.
ContactInput inputOf(const ContactFormResult &r, const QString &clientId)
{
    ContactInput in;
    in.name = r.name;
    in.clientId = clientId;
    in.nickname = r.nickname;
    in.gender = r.gender;
    in.department = r.department;
    in.position = r.position;
    in.phone = r.phone;
    in.email = r.email;
    in.wechat = r.wechat;
    in.address = r.address;
    in.notes = r.notes;
    return in;
}

// The form's write, run while the form is open: false (the form stays as
// typed) after a refusal or a failure, each said in its toast.
QCoro::Task<bool> writeContact(QPointer<QWidget> page, std::shared_ptr<ContactRepository> repository,
                               std::optional<Contact> contact, ContactInput input,
                               std::shared_ptr<std::optional<Contact>> saved)
{
    // The outcome travels in three places: *saved holds the stored contact, nameTaken a refused
    // name, failure the exception. Only an update can report a taken name; an add leaves the flag
    // false.
    bool nameTaken = false;
    std::exception_ptr failure;
    try {
        if (!contact) {
            auto creating = repository->create(input);
            *saved = co_await creating;
        } else {
            auto updating = repository->update(contact->id, input);
            auto answer = co_await updating;
            *saved = std::move(answer.contact);
            nameTaken = answer.nameTaken;
        }
    } catch (...) {
        failure = std::current_exception();
        Logger::error(QStringLiteral("保存联系人失败"), QStringLiteral("ContactDialog"), describeException(failure));
    }
    // With the page gone or hidden no toast is shown, but the form still learns whether the write
    // went through.
    if (!page || !page->isVisible())
        co_return saved->has_value();
    // Tested before the empty result, so a refused name gets its own warning and not the general
    // failure text.
    if (nameTaken) {
        showWarningToast(page, QStringLiteral("该客户下已有同名联系人「") + input.name + QStringLiteral("」，未保存"));
        co_return false;
    }
    if (!*saved) {
        showErrorToast(page, isDiskFullError(failure) ? kDiskFullMessage : QStringLiteral("保存失败，请重试"));
        co_return false;
    }
    co_return true;
}

FormSave<ContactFormResult> contactSaverFor(QPointer<QWidget> page, std::shared_ptr<ContactRepository> repository,
                                            std::optional<Contact> contact, QString clientId,
                                            std::shared_ptr<std::optional<Contact>> saved)
{
    // The closure can run again after a refused write, since the form stays open. It is no
    // coroutine itself: writeContact() takes its arguments by value, so a running write does not
    // depend on the closure's captures.
    return [page, repository, contact, clientId, saved](ContactFormResult result) {
        return writeContact(page, repository, contact, inputOf(result, clientId), saved);
    };
}

} // namespace

QCoro::Task<> ClientContactsState::openContactDialog(std::optional<Contact> contact)
{
    QPointer<ClientContactsState> self(this);
    QPointer<QWidget> page = m_page;
    if (!page)
        co_return;
    const bool adding = !contact;
    auto repository = contactRepository();
    // Needed only for an add. The task starts reading right away, before the form opens, so the
    // list cannot contain the contact about to be saved.
    std::optional<QCoro::Task<std::optional<std::vector<Contact>>>> before;
    if (adding)
        before.emplace(readContactsForMergeNote(repository, m_clientId));
    // Shared between the saver and this coroutine: the form's result carries only the typed
    // fields, while the contact as stored comes back through here.
    auto written = std::make_shared<std::optional<Contact>>();
    auto showing = ContactFormDialog::show(page, contact, contactSaverFor(page, repository, contact, m_clientId, written));
    const auto result = co_await showing;
    if (!result || !*written || !self || !page || !page->isVisible())
        co_return;
    const std::optional<Contact> saved = *written;
    // Started before the wait for the earlier list, so the column refreshes while the note is
    // worked out.
    auto reload = reloadClientContacts();
    std::optional<QString> note;
    if (before) {
        auto earlier = co_await *before;
        // Waiting for the earlier list was another suspension, so the pointers are checked again.
        if (!self || !page || !page->isVisible())
            co_return;
        // Compares the list from before the add with the saved contact and the typed fields.
        // Without an earlier list there is no note and the plain success toast follows.
        if (earlier)
            note = sameNameConflictNote(*earlier, *saved,
                                        contactFieldsMap(result->nickname, result->gender, result->department,
                                                         result->position, result->phone, result->email,
                                                         result->wechat, result->address, result->notes),
                                        clientPageContactLabels());
    }
    // The note takes the place of the success toast, so one save gives one toast.
    if (note)
        showWarningToast(page, *note);
    else
        showSuccessToast(page, adding ? QStringLiteral("联系人添加成功") : QStringLiteral("联系人更新成功"));
    co_await reload;
}

QCoro::Task<> ClientContactsState::dial(QString phone)
{
    // The failure text carries the number so the user can dial by hand. openExternalLink() shows
    // it itself, which is why the result is ignored here.
    auto opening = openExternalLink(m_page, dialPhone(phone), QStringLiteral("无法拨号，请手动拨打 ") + phone);
    (void)co_await opening;
}

QCoro::Task<> ClientContactsState::mail(QString email)
{
    auto opening = openExternalLink(m_page, mailTo(email), QStringLiteral("无法打开邮件客户端，请手动写信到 ") + email);
    (void)co_await opening;
}

} // namespace corvana

#include "moc_contacts_section.cpp"
