#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvana {

// Wraps the end of a paged list and shows its child unchanged. It keeps what
// a next page needs (how many are shown, whether more exist, whether a load
// runs, the load action) but never asks for the page itself: the list's own
// load-more control does, so a page is never fetched twice.
class LoadMoreTrigger : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        int count = 0;
        bool hasMore = false;
        bool loading = false;
        std::function<void()> loadMore{};
    };

    LoadMoreTrigger(Inputs inputs, QWidget *child, QWidget *parent = nullptr);

    void setInputs(Inputs inputs) { m_inputs = std::move(inputs); }
    [[nodiscard]] const Inputs &inputs() const { return m_inputs; }
    [[nodiscard]] QWidget *child() const { return m_child; }

private:
    Inputs m_inputs;
    QPointer<QWidget> m_child;
};

} // namespace corvana
