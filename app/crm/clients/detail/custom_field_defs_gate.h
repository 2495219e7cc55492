#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvana {

// The client page's custom-field definitions load: everyone who asks while a
// load runs (the page start, a refresh, the edit button, the toast's retry)
// waits for that one load. Loaded turns true at the first successful load and
// never back, so a later failed reload still answers true. A raised failure of
// the loader is logged ("自定义字段定义加载抛异常", CustomFields).
class CustomFieldDefsGate : public QObject
{
    Q_OBJECT
public:
    // Answers whether the definitions are there now.
    using Loader = std::function<QCoro::Task<bool>()>;

    explicit CustomFieldDefsGate(Loader loader, QObject *parent = nullptr);
    ~CustomFieldDefsGate() override;

    // force: load again even when loaded. Answers the loaded flag after the load.
    QCoro::Task<bool> withCustomFieldDefs(bool force);

    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] bool isLoading() const { return bool(m_flight); }

Q_SIGNALS:
    // A load started or ended.
    void changed();

private:
    struct Flight;
    QCoro::Task<> run(std::shared_ptr<Flight> flight);

    Loader m_loader;
    bool m_loaded = false;
    std::shared_ptr<Flight> m_flight;
};

} // namespace corvana
