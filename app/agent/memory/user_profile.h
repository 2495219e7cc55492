#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// What the user says about themselves so the agent addresses them properly.
// Option fields hold the option key, never its label.
struct UserProfile
{
    std::optional<QString> displayName;
    std::optional<QString> role;
    std::optional<QString> industry;
    std::optional<QString> clientCalling;
    std::optional<QString> teamSize;
    std::optional<QString> reportDetail;
    std::optional<QString> tone;
    std::optional<QString> extraNotes;

    // The device's copy: values trimmed, empty ones absent. Throws on a non-text value.
    [[nodiscard]] static UserProfile fromJson(const Json &value);
    // The backend's answer, values as sent. Throws on a non-text value.
    [[nodiscard]] static UserProfile fromServerJson(const Json &value);
    // All eight keys in their order, absent as null.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] UserProfile normalized() const;

    // This account's copy on the device ("user_profile_v1_" + the personal
    // space's tenant id); empty when nothing usable is stored.
    [[nodiscard]] static UserProfile load();
    // Stores the normalised profile (an empty one removes the key) and raises
    // the agent configuration revision. Throws PreferencesWriteError.
    static void saveLocal(const UserProfile &profile);
};

// The text trimmed, or none when nothing is left.
[[nodiscard]] std::optional<QString> trimToNull(const QString &text);

namespace ProfileApi {

QCoro::Task<std::optional<UserProfile>> get();
QCoro::Task<std::optional<UserProfile>> save(UserProfile profile);

} // namespace ProfileApi

} // namespace corvana
