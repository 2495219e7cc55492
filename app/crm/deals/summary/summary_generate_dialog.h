#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace corvana {

// Asks before a review is generated: what it covers and how long it takes.
// True only for "开始生成"; "取消", the close icon, Escape and the backdrop give false.
QCoro::Task<bool> showSalesSummaryConfirm(QWidget *context, QString clientName, bool won);

// The confirm, then (only while the context exists) the generating flag on and,
// after the current frame and again only while the context exists, the start.
QCoro::Task<> confirmSalesSummaryGeneration(QWidget *context, QString clientName, bool won,
                                            std::function<void(bool)> setGenerating, std::function<void()> start);

} // namespace corvana
