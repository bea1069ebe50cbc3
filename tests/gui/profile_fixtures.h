#pragma once
// Profiles for the window's profile tests: a real database file in the
// isolated data folder, under the real key-file protection pair.
#include <QComboBox>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

#include "app/paths.h"
#include "profiles/large_profile_database.h"

namespace pelora::test {

struct ProfileSample {
    std::string label;
    std::string username;
    std::string last_name;
    std::string first_name;
    std::string tax_id;
    std::string city;
};

inline CredentialProfile make_profile(const ProfileSample& sample, const std::string& password = "Secret-1") {
    CredentialProfile profile;
    profile.profile_id = new_profile_id();
    profile.label = sample.label;
    profile.username = sample.username;
    profile.password = password;
    profile.owner.last_name = sample.last_name;
    profile.owner.first_name = sample.first_name;
    profile.owner.tax_id = sample.tax_id;
    profile.owner.city = sample.city;
    return profile;
}

// The database the window opens by default.
inline EncryptedProfileDatabase window_database() {
    return EncryptedProfileDatabase(PROFILE_DATABASE_PATH());
}

// Stores the profiles (in this order, so the last is the newest) before the window starts.
inline void seed_profiles(const std::vector<CredentialProfile>& profiles,
                          const std::optional<std::string>& default_id = std::nullopt) {
    window_database().import_profiles(profiles, "replace", default_id);
}

// The database file and the data folder gone: the next window starts afresh.
inline void remove_window_database() { std::filesystem::remove_all(DATA_DIRECTORY()); }

inline QStringList combo_entries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

// The labels of the selector's entries after NO_PROFILE_LABEL.
inline QStringList listed_labels(const QComboBox* combo) {
    QStringList labels;
    for (int i = 1; i < combo->count(); ++i)
        labels << combo->itemText(i).section(QStringLiteral(" — "), 0, 0);
    return labels;
}

}  // namespace pelora::test
