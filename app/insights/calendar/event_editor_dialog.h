/*
 * Declares the form that creates or edits one schedule event and the client search it can draw on,
 * both as widgets whose longer steps are QCoro coroutines. Neither reaches storage by itself:
 * loading, searching and saving come in as callbacks. An EventEditorState holds the values being
 * edited, and the two build functions turn it into the two forms an EventSavePayload can carry. An
 * outcome can be read from the widget itself or from a shared sink that outlives it, which is how
 * the show functions can hand back an optional.
 */
#pragma once

#include "app/crm/clients/record/client.h"
#include "app/insights/schedule/schedule_event.h"
#include "app/ui_kit/clickable.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class DialogRoute;
class FormTextField;
class StyledLabel;
class BusyRing;

// A new event to create, or the changed keys of an edit; exactly one is set.
struct EventSavePayload
{
    std::optional<ScheduleEvent> event;
    std::optional<Json> changes;
};

// Kind starts as saved, so reporting a deletion means setting kind as well as deletedId; filling
// in the id alone would still read as a save.
struct EventEditorResult
{
    enum class Kind { saved, deleted };
    Kind kind = Kind::saved;
    EventSavePayload payload;
    QString deletedId;
};

using LoadEventClient = std::function<QCoro::Task<std::optional<Client>>(QString)>;
using SearchEventClients = std::function<QCoro::Task<std::vector<Client>>(std::optional<QString>)>;
// Nothing on success, else the error text the editor shows.
using SaveEventPayload = std::function<QCoro::Task<std::optional<QString>>(EventSavePayload)>;

// What the editor holds while open.
struct EventEditorState
{
    QString title;
    QString notes;
    ScheduleEventType type = ScheduleEventType::visit;
    int priority = 3;
    ScheduleEventStatus status = ScheduleEventStatus::confirmed;
    DateTime start;
    DateTime end;
    // Baseline for timesChanged(). Moving start or end must leave these two alone, or the edit
    // would no longer show up as a change.
    DateTime openedStart;
    DateTime openedEnd;
    std::optional<QString> clientId;
    std::optional<QString> clientName;
    QString repeat = QStringLiteral("none");
    // A flag of its own, unlike the times, which are compared with their opening values; code that
    // changes repeat has to set it too.
    bool repeatChanged = false;
    bool customRule = false;
    // Empty and 0 are different values here: 0 is an offset of zero minutes. Test with
    // has_value(), not by comparing the number.
    std::optional<int> remindOffsetMinutes;

    // The opening state for an event, or for a new one at the default start.
    [[nodiscard]] static EventEditorState opening(const std::optional<ScheduleEvent> &event,
                                                  const std::optional<DateTime> &initialStart, bool exactStart,
                                                  const DateTime &now);
    // Compares values, not whether a picker was used. Opened at 09:00 to 10:00, an end moved to
    // 10:30 gives true, and moving it back to 10:00 gives false again.
    [[nodiscard]] bool timesChanged() const { return start != openedStart || end != openedEnd; }
};

// Yields a whole event for EventSavePayload::event, while buildEventChanges yields JSON for
// EventSavePayload::changes. Both take the state by const reference and leave it untouched.
[[nodiscard]] ScheduleEvent buildNewEvent(const EventEditorState &state, bool localMode);
[[nodiscard]] Json buildEventChanges(const EventEditorState &state, bool localMode);
// "2025-03-17 09:30".
[[nodiscard]] QString formatEditorDateTime(const DateTime &at);

struct EventEditorOptions
{
    std::optional<ScheduleEvent> event;
    std::optional<DateTime> initialStart;
    bool exactStart = false;
    bool recurring = false;
};

// A chip of the editor's choices: selected shows its label in `color`, weight
// 600, on `color` at 25 %.
class EditorChoiceChip : public Clickable
{
    Q_OBJECT
public:
    // The colour is passed as a function rather than a fixed QColor, so it can be asked for again
    // at each paint and follow a colour that changes while the chip exists.
    EditorChoiceChip(QString label, std::function<QColor()> color, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] const QString &label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::function<QColor()> m_color;
    bool m_selected = false;
};

// The create and edit form of one event; stores nothing itself.
class EventEditorDialog : public QWidget
{
    Q_OBJECT
public:
    EventEditorDialog(LoadEventClient loadClient, SearchEventClients searchClients, SaveEventPayload onSave,
                      EventEditorOptions options, QWidget *parent = nullptr);
    ~EventEditorDialog() override;

    [[nodiscard]] const EventEditorState &state() const { return m_state; }
    // Hands out the member itself. Writing through it neither emits stateChanged() nor updates the
    // widgets, so the caller has to see to that.
    [[nodiscard]] EventEditorState &mutableState() { return m_state; }
    [[nodiscard]] QList<QWidget *> actions() const;
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] FormTextField *titleField() const { return m_titleField; }
    [[nodiscard]] QString validationError() const { return m_validationError; }
    [[nodiscard]] QString saveError() const { return m_saveError; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] QList<EditorChoiceChip *> repeatChips() const { return m_repeatChips; }
    [[nodiscard]] QList<EditorChoiceChip *> reminderChips() const { return m_reminderChips; }
    [[nodiscard]] QList<EditorChoiceChip *> typeChips() const { return m_typeChips; }
    [[nodiscard]] EditorChoiceChip *customRuleChip() const { return m_customChip; }
    [[nodiscard]] QString clientText() const;
    [[nodiscard]] bool isLocalMode() const { return m_local; }

    void setRoute(DialogRoute *route);
    // Shared ownership lets the caller read the outcome after the dialog has been destroyed;
    // m_result is gone with the widget.
    void setResultSink(std::shared_ptr<std::optional<EventEditorResult>> sink) { m_sink = std::move(sink); }
    [[nodiscard]] const std::optional<EventEditorResult> &result() const { return m_result; }
    // "取消" and the close icon: no result.
    void cancel();

    // The editor's operations (also what its rows and buttons run).
    QCoro::Task<> pickEditorDateTime(bool forStart);
    QCoro::Task<> pickEditorClient();
    QCoro::Task<> openEditorClient();
    QCoro::Task<> confirmEditorDelete();
    QCoro::Task<> saveEditorEvent();
    // A picked time, as the two pickers give it.
    void applyPickedDateTime(bool forStart, const QDate &date, int hour, int minute);
    void tapRepeat(const QString &choice);
    void tapReminder(std::optional<int> minutes);

Q_SIGNALS:
    void stateChanged();

private:
    void build();
    void refresh();
    // Takes an optional so that closing without a result can use the same exit as a save or a
    // delete.
    void finishWith(std::optional<EventEditorResult> result);
    QCoro::Task<> loadLinkedClient();

    LoadEventClient m_loadClient;
    SearchEventClients m_searchClients;
    SaveEventPayload m_onSave;
    EventEditorOptions m_options;
    EventEditorState m_state;
    bool m_local = false;
    bool m_saving = false;
    bool m_clientLoading = false;
    QString m_validationError;
    QString m_saveError;
    // Becomes null by itself when the route is destroyed, so check it before each use, above all
    // after a co_await.
    QPointer<DialogRoute> m_route;
    std::optional<EventEditorResult> m_result;
    std::shared_ptr<std::optional<EventEditorResult>> m_sink;

    // The widget pointers from here on start as null, and accessors such as saveButton() return
    // them unchecked.
    FormTextField *m_titleField = nullptr;
    FormTextField *m_notesField = nullptr;
    StyledLabel *m_clientValue = nullptr;
    QWidget *m_clientButtons = nullptr;
    StyledLabel *m_startValue = nullptr;
    StyledLabel *m_endValue = nullptr;
    StyledLabel *m_validationLabel = nullptr;
    StyledLabel *m_saveErrorLabel = nullptr;
    QList<EditorChoiceChip *> m_typeChips;
    // Held as plain QWidget pointers, so setSelected() cannot be called on these without a cast,
    // unlike on the other chip lists.
    QList<QWidget *> m_priorityChips;
    QList<EditorChoiceChip *> m_repeatChips;
    QList<EditorChoiceChip *> m_reminderChips;
    QList<EditorChoiceChip *> m_statusChips;
    EditorChoiceChip *m_customChip = nullptr;
    CorvanaButton *m_save = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_delete = nullptr;
};

// The callbacks and options are taken by value because a coroutine keeps its own copies across
// suspension, where references to a caller's temporaries would dangle. The context is a bare
// pointer and is not kept alive by the call.
QCoro::Task<std::optional<EventEditorResult>> showEventEditor(QWidget *context, LoadEventClient loadClient,
                                                              SearchEventClients searchClients,
                                                              SaveEventPayload onSave,
                                                              EventEditorOptions options = EventEditorOptions());

// "选择客户": a debounced search over `searchClients`; only the newest search's answer is shown.
class EventClientPicker : public QWidget
{
    Q_OBJECT
public:
    explicit EventClientPicker(SearchEventClients searchClients, QWidget *parent = nullptr);
    ~EventClientPicker() override;

    [[nodiscard]] FormTextField *searchField() const { return m_search; }
    // Returns the member timer by reference, valid only as long as the picker lives.
    [[nodiscard]] QTimer &debounce() { return m_debounce; }
    [[nodiscard]] int searchCount() const { return m_searches; }
    [[nodiscard]] const std::vector<Client> &clients() const { return m_clients; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool hasError() const { return m_error; }
    [[nodiscard]] QList<QWidget *> actions() const;
    void setRoute(DialogRoute *route);
    void setResultSink(std::shared_ptr<std::optional<Client>> sink) { m_sink = std::move(sink); }
    [[nodiscard]] const std::optional<Client> &picked() const { return m_picked; }

    // The text is taken by value so that it survives suspension even if the search field changes
    // meanwhile.
    QCoro::Task<> searchEventClients(QString text);
    // What the debounce timer runs when it fires (tests fire it directly).
    void runPendingSearch();
    // The argument may refer to an element of m_clients, so copy it before anything that replaces
    // or clears that list.
    void pick(const Client &client);

private:
    void rebuildList();

    SearchEventClients m_searchClients;
    FormTextField *m_search = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_list = nullptr;
    QTimer m_debounce;
    std::vector<Client> m_clients;
    bool m_loading = false;
    bool m_error = false;
    // Lets an empty m_clients before the first search be told apart from a search that found
    // nobody.
    bool m_searchedOnce = false;
    int m_searches = 0;
    // Separate from m_searches, which searchCount() reports. A number noted when a search starts
    // can be compared on return to drop an outdated answer.
    int m_generation = 0;
    QPointer<DialogRoute> m_route;
    std::optional<Client> m_picked;
    std::shared_ptr<std::optional<Client>> m_sink;
    CorvanaButton *m_cancel = nullptr;
};

QCoro::Task<std::optional<Client>> showEventClientPicker(QWidget *context, SearchEventClients searchClients);

} // namespace corvana
