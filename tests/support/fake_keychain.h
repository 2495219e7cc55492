#pragma once

#include "app/core/secure_token_storage.h"

#include <QHash>

#include <stdexcept>

namespace corvana::test {

// An in-memory keychain that can be told to fail, or to answer empty right
// after a write (as a real keychain sometimes does).
class FakeKeychain final : public Keychain
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        ++reads;
        if (failReads)
            throw std::runtime_error("keychain read failed");
        if (answerEmpty)
            co_return std::nullopt;
        const auto it = items.constFind(key);
        if (it == items.constEnd())
            co_return std::nullopt;
        co_return *it;
    }

    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        ++writes;
        if (failWrites)
            throw std::runtime_error("keychain write failed");
        items.insert(key, value);
        co_return;
    }

    QCoro::Task<> remove(const QString &key) override
    {
        ++removes;
        if (failRemoves)
            throw std::runtime_error("keychain delete failed");
        items.remove(key);
        co_return;
    }

    QHash<QString, QString> items;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    bool answerEmpty = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;
};

} // namespace corvana::test
