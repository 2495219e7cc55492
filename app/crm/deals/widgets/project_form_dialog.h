#pragma once

#include "app/crm/deals/project.h"
#include "app/ui_kit/dialog_frame.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class CorvanaButton;
class FormDropdown;
class FormTextField;

// What the deal form closes with. A create gives none for an empty type,
// budget or notes; an edit gives "" only for a field the user emptied.
struct ProjectFormResult
{
    QString name{};
    QString salesStage{};
    std::optional<QString> projectType{};
    std::optional<QString> budget{};
    std::optional<QString> notes{};
};

// The deal form in both modes ("新建商机" / "编辑商机"): name, stage, type,
// budget and notes. It writes nothing: it closes through `onClose` with the
// result, or with none for "取消" and the close control. The primary button is
// enabled only while the trimmed name is set and not another deal's.
class ProjectFormDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(std::optional<ProjectFormResult>)>;
    static constexpr int dialogWidth = 440;

    // `deal` given: edit mode. `names`: the names of the client's deals.
    ProjectFormDialog(std::optional<Project> deal, QStringList names, OnClose onClose, QWidget *parent = nullptr);

    // A taken name: the trimmed text is set, is not the edited deal's own name
    // and is in `names` (exact text).
    [[nodiscard]] static bool isDuplicateName(const QString &typed, const QStringList &names,
                                              const std::optional<QString> &ownName);

    [[nodiscard]] bool isEditMode() const { return m_deal.has_value(); }
    [[nodiscard]] QString title() const;
    // "name", "type", "budget", "notes".
    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    [[nodiscard]] FormDropdown *stageDropdown() const { return m_stage; }
    [[nodiscard]] const QString &chosenStage() const { return m_chosenStage; }
    [[nodiscard]] bool isDuplicate() const { return m_duplicate; }
    [[nodiscard]] QWidget *duplicateLine() const { return m_duplicateLine; }
    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QList<QWidget *> actions() const;

    void chooseStage(const QString &key);
    void submit();
    QCoro::Task<> cancel();

    // Shows the form over `context`'s window; a click outside does not close it.
    // With `save` the form closes only once that write went through.
    static QCoro::Task<std::optional<ProjectFormResult>> show(QWidget *context, std::optional<Project> deal,
                                                              QStringList names, FormSave<ProjectFormResult> save = {});

private:
    void refresh();
    void close(std::optional<ProjectFormResult> result);

    std::optional<Project> m_deal;
    QStringList m_names;
    OnClose m_onClose;
    QMap<QString, FormTextField *> m_fields;
    FormDropdown *m_stage = nullptr;
    QString m_chosenStage;
    bool m_duplicate = false;
    QWidget *m_duplicateLine = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_confirm = nullptr;
};

} // namespace corvana
